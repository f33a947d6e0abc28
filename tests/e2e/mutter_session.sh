# Sourced by the Wayland tests (wayland_desktop.sh, with $desktop mutter), after test_steps.sh and
# once they have made their work folder $work and the list pids of what to stop on exit: a
# headless mutter of the test's own, on a session bus of its own, with one RemoteDesktop session
# (mutter_input.py) for the whole test as its keyboard and pointer. mutter does not run as root
# here either: as root, the compositor and every client run as nobody, through as_user. The
# functions are those sway_session.sh describes.
#
# mutter has no data control protocol: wl-copy and wl-paste open a window a moment to be given
# the keyboard, and take it from the calculator's meanwhile. So every key waits until the
# calculator's window has the keyboard again, and whether it has is the window's own state on
# the accessibility bus (through wayland_probe.py, as $probe): plain mutter tells no other
# client which window is focused.

mutter_input=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/mutter_input.py
source "$(dirname "${BASH_SOURCE[0]}")/session_user.sh"

# start_desktop: mutter with one virtual monitor, the work folder as its XDG_RUNTIME_DIR and
# HOME, its settings those it ships (in memory: no settings daemon), and its input session;
# sets WAYLAND_DISPLAY.
start_desktop() {
    unset DISPLAY WAYLAND_SOCKET
    export XDG_RUNTIME_DIR=$work HOME=$work
    local _
    "${as_user[@]}" dbus-daemon --session --nofork --nopidfile --print-address=1 \
        >"$work/mutter_bus" 2>"$work/mutter_bus.log" &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/mutter_bus ]] && break; sleep 0.1; done
    [[ -s $work/mutter_bus ]] || fail "mutter's dbus-daemon did not start"
    mutter_bus=(env DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/mutter_bus")"
        GSETTINGS_BACKEND=memory)

    "${mutter_bus[@]}" "${as_user[@]}" mutter --headless --wayland --no-x11 \
        --virtual-monitor 1024x768 --wayland-display=wayland-mutter >"$work/mutter.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -S $work/wayland-mutter ]] && break; sleep 0.1; done
    [[ -S $work/wayland-mutter ]] || fail "mutter did not start: $(cat "$work/mutter.log")"
    export WAYLAND_DISPLAY=wayland-mutter

    # The input session: requests on fd 7, answers on fd 8.
    mkfifo "$work/input_requests" "$work/input_answers"
    chown --reference="$work" "$work/input_requests" "$work/input_answers"
    "${mutter_bus[@]}" "${as_user[@]}" /usr/bin/python3 "$(reachable "$mutter_input")" \
        <"$work/input_requests" >"$work/input_answers" 2>"$work/input.log" &
    pids+=($!)
    exec 7>"$work/input_requests" 8<"$work/input_answers"
    local answer
    read -r -t 60 answer <&8 || true
    [[ $answer == ready ]] \
        || fail "mutter's input session did not start: $(cat "$work/input.log" "$work/mutter.log")"
}

# input WHAT WORD...: one request to the input session, answered in time.
input() {
    local what=$1 answer
    shift
    step "$what"
    (IFS=$'\t' && echo "$*") >&7
    read -r -t 20 answer <&8 || fail "$what took more than 20 s: $(cat "$work/input.log")"
    [[ $answer == done ]] || fail "$what: $answer"
}

keys() {
    if [[ -n $calculator_pid ]]; then
        for _ in $(seq 300); do
            has_ended "$calculator_pid" && fail "the program ended before the keys $* were typed"
            focused && break
            sleep 0.1
        done
        focused || fail "the window of process $calculator_pid did not get the keyboard back" \
            "to type $*"
    fi
    input "typing $*" keys "$@"
}

# A bound of 70 s, for a hang alone: the probe waits up to a minute for the window.
focused() { timeout 70 "${as_user[@]}" /usr/bin/python3 "$probe" active "$calculator_pid"; }

# Alt+F4, mutter's own key to close the focused window.
close_window() { keys -M alt -k F4 -m alt; }
