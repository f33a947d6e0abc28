# Sourced by the end-to-end tests (through x_session.sh and test_steps.sh): whether a program has
# ended, and what its threads are doing when it has not.

# has_ended PID: whether the process has ended: it is gone, or its first thread has ended and the
# others are being ended with it. The program's main thread ends only by ending the whole
# process, and the system may then take a while to free a large memory on a busy machine.
has_ended() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
    [[ -z $state || ${state%% *} == [ZX] ]]
}

# threads_of PID: each thread of the process with its state and where it waits, its stack in the
# kernel where the system shows it, and, where gdb is installed, its own stack.
threads_of() {
    local task
    for task in /proc/"$1"/task/*; do
        [[ -d $task ]] || continue
        echo "thread ${task##*/} $(cat "$task/comm" 2>/dev/null):" \
            "$(grep -m 1 '^State' "$task/status" 2>/dev/null)," \
            "waiting in $(cat "$task/wchan" 2>/dev/null)"
        sed -n '1,6s/^/    /p' "$task/stack" 2>/dev/null || true
    done
    if command -v gdb >/dev/null; then
        timeout 60 gdb -p "$1" -batch -ex 'thread apply all bt 12' 2>/dev/null \
            | grep -E '^(Thread|#)' || true
    fi
}
