#!/usr/bin/env bash
# The built program on Wayland, on a headless sway of its own: the window appears with its title
# and desktop id, the keyboard alone (Tab, Space, typing) gives the right display, sums and
# products read back exactly through the clipboard however long, a wl-copy pastes with Ctrl+V,
# the primary selection holds what is selected, closing the window ends the program with
# status 0, and standard error holds nothing but the lines Qt's Wayland platform writes about
# the compositor (named below). Leaves a screenshot in the artifact folder.
#
# sway does not run as root: as root, the compositor and every client run as nobody.
set -euo pipefail

calculator=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d) # the session's XDG_RUNTIME_DIR and HOME, and the test's own files
pids=()           # sway, the keyboard, wl-copy: stopped on exit, in reverse order
calculator_pid=

cleanup() {
    [[ -n $calculator_pid ]] && kill "$calculator_pid" 2>/dev/null || true
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/test_steps.sh"
source "$(dirname "$0")/sway_session.sh"
calculator=$(reachable "$calculator")
start_desktop

# Under the sanitizers, no leak check at exit: Qt's Wayland platform (6.4) leaves its protocol
# objects unfreed, and with them the clipboard data it still holds. Memory errors and undefined
# behaviour still show on standard error; the program's own leaks are checked on X11 and
# offscreen by the other tests.
QT_QPA_PLATFORM=wayland ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    "${as_user[@]}" "$calculator" 2>"$work/stderr" &
calculator_pid=$!

# window: prints "PID APP-ID X Y WIDTH HEIGHT" of the window titled "Simple Calculator".
window() {
    within 5 "asking sway for its windows" "${as_user[@]}" swaymsg -r -t get_tree >"$work/tree"
    python3 - "$work/tree" <<'EOF'
import json, sys
def nodes(node):
    yield node
    for child in node["nodes"] + node["floating_nodes"]:
        yield from nodes(child)
for node in nodes(json.load(open(sys.argv[1]))):
    if node["name"] == "Simple Calculator" and node["type"] in ("con", "floating_con"):
        r, w = node["rect"], node["window_rect"]  # the frame, and the contents within it
        x, y = r["x"] + w["x"], r["y"] + w["y"]
        print(node["pid"], node["app_id"], x, y, w["width"], w["height"])
EOF
}
for _ in $(seq 100); do
    read -r pid app_id x y width height < <(window) && break
    kill -0 "$calculator_pid" 2>/dev/null || fail "the program ended before showing its window"
    sleep 0.2
done
[[ -n ${pid:-} ]] || fail "no window titled 'Simple Calculator' appeared"
[[ $pid == "$calculator_pid" ]] || fail "the window is of process $pid, not the calculator's"
[[ $app_id == org.simplecalculator.SimpleCalculator ]] || fail "the window's app id is '$app_id'"

# The keyboard focus goes round the display field and the buttons in this order; the script
# keeps count of where it is. At the start the window holds it itself: Tab reaches the field.
tab_order=(display 7 8 9 4 5 6 1 2 3 0 + - '*' / Clear =)
keys -k Tab
focus=0
to() { # to WIDGET: Tab until the display field or the button with that label has the focus
    local i=0 tabs=()
    while [[ ${tab_order[i]} != "$1" ]]; do ((++i)); done
    while ((focus != i)); do tabs+=(-k Tab); focus=$(((focus + 1) % ${#tab_order[@]})); done
    ((${#tabs[@]} == 0)) || keys "${tabs[@]}"
}
press() { to "$1"; keys -k space; } # Space presses the focused button
type_in() { to display; keys -- "$1"; }

# paste FILE: puts the file on the clipboard with wl-copy, waits until another client can read
# it back, and pastes it into the display field with Ctrl+V.
copier= # that wl-copy, until the program takes the clipboard over
paste() {
    within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
    "${as_user[@]}" wl-copy --foreground <"$1" &
    copier=$!
    pids+=($!)
    for _ in $(seq 50); do
        bounded 10 "reading the clipboard" "${as_user[@]}" wl-paste -n >"$work/clipboard" \
            2>/dev/null && cmp -s "$work/clipboard" "$1" && break
        sleep 0.1
    done
    cmp -s "$work/clipboard" "$1" || fail "wl-copy did not put the text on the clipboard"
    to display
    keys -M ctrl v -m ctrl
}

# read_back MODE WHAT: what another client reads from the clipboard (MODE "") or the primary
# selection (MODE --primary) once the program has put something there, into $work/read.
read_back() {
    for _ in $(seq 50); do
        bounded 20 "reading the selection" "${as_user[@]}" wl-paste $1 -n >"$work/read" \
            2>/dev/null && return
        sleep 0.1
    done
    fail "after $2 nothing reached wl-paste${1:+ $1}"
}

describe() { # a text for a message: itself when short, else its length and its start
    local text
    text=$(head -c 40 "$1")
    (($(wc -c <"$1") <= 40)) && echo "'$text'" || echo "$(wc -c <"$1") characters '$text...'"
}

# copy_all WHAT: select all and copy in the display field, with both selections emptied first.
# But the clipboard stays while the wl-copy of a paste serves it: the program may not have read
# it yet. The copy has been made when that wl-copy ends, its text replaced.
copy_all() {
    to display
    within 5 "emptying the primary selection" "${as_user[@]}" wl-copy --primary --clear
    [[ -n $copier ]] || within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
    keys -M ctrl a c -m ctrl
    [[ -n $copier ]] || return 0
    for _ in $(seq 100); do kill -0 "$copier" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$copier" 2>/dev/null && fail "after $1 the copy left wl-copy's text on the clipboard"
    copier=
}

# expect_shown TEXT WHAT: the display shows exactly TEXT, read by select all and copy in the
# field, and the primary selection holds the same. Looks again for a while: the program may
# still be busy with the press.
expect_shown() {
    printf %s "$1" >"$work/expected"
    for _ in $(seq 10); do
        copy_all "$2"
        read_back "" "$2"
        cmp -s "$work/read" "$work/expected" && break
        sleep 0.3
    done
    cmp -s "$work/read" "$work/expected" || fail "after $2 the display shows" \
        "$(describe "$work/read"), not $(describe "$work/expected")"
    read_back --primary "$2"
    cmp -s "$work/read" "$work/expected" || fail "after $2 the primary selection holds" \
        "$(describe "$work/read"), not the whole display"
}

# Typing into the field, buttons pressed with Tab and Space.
type_in 12
expect_shown 12 "typing 12"
press +
type_in 30
press =
expect_shown 42 "12 + 30 ="
within 10 "taking a screenshot" "${as_user[@]}" grim -g "$x,$y ${width}x$height" - \
    >"$artifacts/wayland.png"
[[ $(head -c 4 "$artifacts/wayland.png" | od -An -c | tr -d ' ') == '211PNG' ]] \
    || fail "grim left no PNG"

# Products checked against Python's, of typed numbers and of two pasted 20,000-digit numbers (a
# result of 40,000 digits, printed only when wl-paste asks for it).
python3 - "$work" <<'EOF'
import random, sys
sys.set_int_max_str_digits(0)
random.seed(20000)
a, b = (random.randrange(10**19999, 10**20000) for _ in range(2))
for name, value in [("a", a), ("b", b), ("ab", a * b),
                    ("typed", 123456789012345678901234567890 * 987654321098765432109876543210)]:
    open(f"{sys.argv[1]}/{name}", "w").write(str(value))
EOF
press Clear
type_in 123456789012345678901234567890
press '*'
type_in 987654321098765432109876543210
press =
expect_shown "$(<"$work/typed")" "a product of two 30-digit numbers"

press Clear
paste "$work/a"
expect_shown "$(<"$work/a")" "wl-copy of 20,000 digits and Ctrl+V"
press '*'
paste "$work/b"
press =
expect_shown "$(<"$work/ab")" "20,000 digits * 20,000 digits ="

# A stretch of the result selected with the keyboard: the primary selection holds just it.
within 5 "emptying the primary selection" "${as_user[@]}" wl-copy --primary --clear
keys -k End -k Left -k Left -k Left -M shift -k Left -k Left -k Left -k Left -k Left -m shift
read_back --primary "selecting five digits"
ab=$(<"$work/ab")
[[ $(<"$work/read") == "${ab: -8:5}" ]] || fail "with five digits selected the primary" \
    "selection holds '$(<"$work/read")', not '${ab: -8:5}'"

# Closing the window as the compositor asks it ends the program with status 0, and nothing came
# on standard error.
within 5 "asking the window to close" "${as_user[@]}" swaymsg -q "[pid=$calculator_pid] kill"
for _ in $(seq 300); do has_ended "$calculator_pid" && break; sleep 0.1; done
if ! has_ended "$calculator_pid"; then
    # Qt runs two Wayland event threads to the end; one of them gone, the other still there, is
    # Qt stopping them as the program ends.
    stuck=
    [[ $(cat /proc/"$calculator_pid"/task/*/comm | grep -cx WaylandEventThr) == 1 ]] \
        && stuck=", stuck in Qt's Wayland teardown (one of its two event threads left)"
    fail "the program did not end within 30 s after its window was closed$stuck; its threads:" \
        "$(threads_of "$calculator_pid")"
fi
exit_status=0
wait "$calculator_pid" || exit_status=$?
calculator_pid=
((exit_status == 0)) || fail "the program ended with status $exit_status"
# Lines that Qt's Wayland platform writes about the compositor, not about the program, each
# known whole (qt_platform_lines): Qt 6.8 notes every keyboard whose keymap comes in no format it
# knows, as each wtype's does here. Any other line, the program's or Qt's, fails the test.
grep -vxF -f "$(dirname "$0")/qt_platform_lines" "$work/stderr" >"$work/own_stderr" || true
[[ -s $work/own_stderr ]] && fail "the program wrote to standard error"
echo "wayland end-to-end: passed; screenshot in $artifacts/wayland.png"
