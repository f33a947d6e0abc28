# Sourced by the Wayland tests, after test_steps.sh and once they have made their work folder
# $work and the list pids of what to stop on exit: a headless sway of the test's own, with one
# keyboard for the whole session. sway does not run as root: as root, the compositor and every
# client run as nobody, through as_user.
#
# What a desktop's session file gives the tests (wayland_desktop.sh names the desktop):
#   start_desktop          the compositor, with WAYLAND_DISPLAY set for its clients
#   keys ARGUMENT...       keys typed as wtype takes them (-k KEY, -M/-m MODIFIER, text)
#   focused                whether the window of $calculator_pid has the keyboard
#   close_window           asks the compositor to close the window of $calculator_pid

source "$(dirname "${BASH_SOURCE[0]}")/session_user.sh"

# start_desktop: sway, with the work folder as its XDG_RUNTIME_DIR and HOME, and its keyboard;
# sets SWAYSOCK and WAYLAND_DISPLAY.
start_desktop() {
    unset DISPLAY WAYLAND_SOCKET SWAYSOCK I3SOCK
    export XDG_RUNTIME_DIR=$work HOME=$work

    # No bar, no wallpaper, no X server. The window floats, at its own size. No key repeats: a
    # key held a moment too long on a busy machine would otherwise count twice.
    cat >"$work/sway.config" <<'CONFIG'
xwayland disable
for_window [shell=".*"] floating enable
input type:keyboard repeat_rate 0
CONFIG
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        "${as_user[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
    pids+=($!)
    local sockets displays _
    for _ in $(seq 100); do
        sockets=("$work"/sway-ipc.*.sock)
        displays=("$work"/wayland-[0-9])
        [[ -S ${sockets[0]} && -S ${displays[0]} ]] && break
        sleep 0.1
    done
    [[ -S ${sockets[0]} && -S ${displays[0]} ]] || fail "sway did not start: $(cat "$work/sway.log")"
    export SWAYSOCK=${sockets[0]} WAYLAND_DISPLAY=${displays[0]##*/}
    within 5 "asking sway for its version" "${as_user[@]}" swaymsg -t get_version >/dev/null

    # The headless seat has a keyboard only while a virtual one is connected, and a client that
    # learns of a new keyboard just as keys come from it loses them. So one keyboard stays for
    # the whole session (its sleep is all it does), and each wtype comes and goes beside it.
    "${as_user[@]}" wtype -s 3600000 &
    keyboard_pid=$!
    pids+=($!)
    for _ in $(seq 50); do seat_has_keyboard && break; sleep 0.1; done
    seat_has_keyboard || fail "the seat has no keyboard: $(cat "$work/seats")"
}

# replace_keyboard: the session's keyboard goes, the seat has none, and a new one comes, as when a
# keyboard reconnects or the only program that types comes and goes.
replace_keyboard() {
    kill "$keyboard_pid"
    local _
    for _ in $(seq 50); do seat_has_keyboard || break; sleep 0.1; done
    seat_has_keyboard && fail "the seat kept its keyboard: $(cat "$work/seats")"
    "${as_user[@]}" wtype -s 3600000 &
    keyboard_pid=$!
    pids+=($!)
    for _ in $(seq 50); do seat_has_keyboard && break; sleep 0.1; done
    seat_has_keyboard || fail "the seat has no keyboard again: $(cat "$work/seats")"
}

seat_has_keyboard() {
    within 5 "asking sway for its seat" "${as_user[@]}" swaymsg -r -t get_seats >"$work/seats"
    grep -q '"type": "keyboard"' "$work/seats"
}

keys() { within 20 "typing $*" "${as_user[@]}" wtype "$@"; }

focused() {
    within 10 "asking sway for its windows" "${as_user[@]}" swaymsg -r -t get_tree >"$work/tree"
    python3 - "$work/tree" "$calculator_pid" <<'PYTHON'
import json, sys
def nodes(node):
    yield node
    for child in node["nodes"] + node["floating_nodes"]:
        yield from nodes(child)
pid = int(sys.argv[2])
sys.exit(0 if any(n.get("pid") == pid and n["focused"] for n in nodes(json.load(open(sys.argv[1]))))
         else 1)
PYTHON
}

close_window() {
    within 5 "asking the window to close" "${as_user[@]}" swaymsg -q "[pid=$calculator_pid] kill"
}
