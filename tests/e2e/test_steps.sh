# Sourced by the end-to-end tests, after they have made their work folder $work: how a test
# fails, and its steps bounded in time. The bounds are failure bounds only, for a machine under
# load: every step waits for a state, not for a time.

source "$(dirname "${BASH_SOURCE[0]}")/process_state.sh"

exec 3>&2 # the test's own standard error, whatever a step does with its own

# Files of the work folder that a failure shows when they hold anything, each as NAME=LABEL.
failure_logs=("stderr=calculator's standard error")

# A test may define failure_state, which prints what the program shows when the test fails
# (the field's text, say).

# fail WHAT...: ends the test, saying WHAT, and shows the last steps taken, the failure logs and
# the failure state. From inside $(...) or a pipeline, the whole test ends too.
fail() {
    echo "FAIL: $*" >&3
    if [[ -s $work/steps ]]; then
        echo "the last steps, each as it began:" >&3
        tail -n 15 "$work/steps" >&3
    fi
    local log
    for log in "${failure_logs[@]}"; do
        if [[ -s $work/${log%%=*} ]]; then
            echo "${log#*=}:" >&3
            cat "$work/${log%%=*}" >&3
        fi
    done
    if declare -F failure_state >/dev/null; then
        failure_state >&3 2>&1 || true
    fi
    ((BASHPID == $$)) || kill -TERM $$
    exit 1
}
trap 'exit 1' TERM

# step WHAT: notes a step in the work folder's steps file, with the time it began.
step() {
    [[ -d ${work:-} ]] && printf '%s %s\n' "$(date +%T.%3N)" "$*" >>"$work/steps"
    return 0
}

# bounded SECONDS WHAT COMMAND...: runs the command and returns its status, and fails the test
# naming WHAT when it has not finished in time.
bounded() {
    local seconds=$1 what=$2 status=0
    shift 2
    step "$what"
    timeout "$seconds" "$@" || status=$?
    ((status != 124)) || fail "$what took more than $seconds s"
    return "$status"
}

# within SECONDS WHAT COMMAND...: the same, and the command must succeed.
within() {
    local what=$2 status=0
    bounded "$@" || status=$?
    ((status == 0)) || fail "$what failed (status $status)"
}
