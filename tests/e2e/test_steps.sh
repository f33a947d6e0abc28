# Sourced by the end-to-end tests, after they have made their work folder $work: how a test
# fails, and its steps bounded in time. The bounds are failure bounds only, for a machine under
# load: every step waits for a state, not for a time.

source "$(dirname "${BASH_SOURCE[0]}")/process_state.sh"

exec 3>&2 # the test's own standard error, whatever a step does with its own

# Files of the work folder that a failure shows when they hold anything, each as NAME=LABEL.
failure_logs=("stderr=calculator's standard error")

# fail WHAT...: ends the test, saying WHAT, and shows the failure logs. From inside $(...) or a
# pipeline, the whole test ends too.
fail() {
    echo "FAIL: $*" >&3
    local log
    for log in "${failure_logs[@]}"; do
        if [[ -s $work/${log%%=*} ]]; then
            echo "${log#*=}:" >&3
            cat "$work/${log%%=*}" >&3
        fi
    done
    ((BASHPID == $$)) || kill -TERM $$
    exit 1
}
trap 'exit 1' TERM

# bounded SECONDS WHAT COMMAND...: runs the command and returns its status, and fails the test
# naming WHAT when it has not finished in time.
bounded() {
    local seconds=$1 what=$2 status=0
    shift 2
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
