#!/usr/bin/env bash
# Long transfers of the built program on Wayland, on a headless sway of its own: a 20-million-
# digit result reaches wl-paste exactly, a million characters from wl-copy paste, and the
# field's own long copy pastes back. A reader that stops reading, of the clipboard and of the
# primary selection, holds neither the window nor the program's end: meanwhile the window
# answers on the accessibility bus, keys typed into the field change what another client then
# reads, and closing the window ends the program while the reader still stalls. A paste whose
# source never writes holds neither either, nor does a drop whose source writes a byte at a
# time, and its text then shows exactly; one whose source works for longer than that silence,
# and is stopped for 3 s meanwhile, pastes whole. When the seat's only keyboard goes and another
# comes, the program's long copy still lands after another program's copy. A copy the compositor refuses, its press older than
# another program's copy, leaves the clipboard the other's for the field's paste too. The
# sources are the test's own (wayland_source, the second argument), the drag's with a pointer
# of its own, as the headless seat has none.
#
# With --without-accessibility (for a run under the thread sanitizer, whose reports Qt's bus
# threads, built without it, would fill), the program has no bus to reach, and the keys typed
# meanwhile alone show the window live.
#
# sway does not run as root: as root, the compositor and every client run as nobody.
set -euo pipefail

calculator=$1
source=$2 # wayland_source
accessibility=true
[[ ${3:-} == --without-accessibility ]] && accessibility=false
here=$(dirname "$0")
work=$(mktemp -d) # the desktop's XDG_RUNTIME_DIR and HOME, and the test's own files
pids=()           # sway, the buses, the keyboard, copies and readers: stopped on exit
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
source "$(dirname "$0")/wayland_session.sh"
calculator=$(reachable "$calculator")
source=$(reachable "$source")
probe=$(reachable "$here/wayland_probe.py")
start_sway

# A user bus of the test's own with the accessibility bus on it: the window's thread answers
# its calls.
if $accessibility; then
    "${as_user[@]}" dbus-daemon --session --nofork --nopidfile --print-address=1 \
        >"$work/bus" 2>"$work/bus.log" &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/bus ]] && break; sleep 0.1; done
    [[ -s $work/bus ]] || fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    "${as_user[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately \
        2>"$work/at-spi.log" &
    pids+=($!)
    for _ in $(seq 100); do
        "${as_user[@]}" dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
            variant:boolean:true >/dev/null 2>&1 && break
        sleep 0.1
    done
fi

# The texts: a million random digits, ten million nines, and their square's digits.
python3 - "$work" <<'PYTHON'
import random, sys
random.seed(1000000)
digits = str(random.randrange(1, 10)) + "".join(random.choices("0123456789", k=999999))
open(f"{sys.argv[1]}/million", "w").write(digits)
open(f"{sys.argv[1]}/million_twice", "w").write(digits + digits)
n = 10**7
open(f"{sys.argv[1]}/nines", "w").write("9" * n)
# (10^n - 1)^2 = 10^2n - 2 * 10^n + 1
open(f"{sys.argv[1]}/square", "w").write("9" * (n - 1) + "8" + "0" * (n - 1) + "1")
PYTHON
chown -R --reference="$work" "$work"

keys() { within 20 "typing $*" "${as_user[@]}" wtype "$@"; }

# start: the calculator, until its window is there; the keyboard's focus then goes to the field.
tab_order=(display 7 8 9 4 5 6 1 2 3 0 + - '*' / Clear =)
start() {
    local bus=(env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
    $accessibility || bus=(env -u DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS=disabled:)
    QT_QPA_PLATFORM=wayland ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        "${bus[@]}" "${as_user[@]}" "$calculator" 2>"$work/stderr" &
    calculator_pid=$!
    answers "appearing"
    # Keys typed before the window has the keyboard would go nowhere.
    for _ in $(seq 600); do focused && break; sleep 0.1; done
    focused || fail "the window of process $calculator_pid did not get the keyboard"
    keys -k Tab
    focus=0
}
focused() { # whether the calculator's window has the keyboard, as sway says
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
to() { # to WIDGET: Tab until the display field or the button with that label has the focus
    local i=0 tabs=()
    while [[ ${tab_order[i]} != "$1" ]]; do ((++i)); done
    while ((focus != i)); do tabs+=(-k Tab); focus=$(((focus + 1) % ${#tab_order[@]})); done
    ((${#tabs[@]} == 0)) || keys "${tabs[@]}"
}
press() { to "$1"; keys -k space; }

# answers WHAT: the window's thread answers a call on the accessibility bus.
answers() {
    $accessibility || return 0
    within 60 "an answer from the window $1" "${as_user[@]}" /usr/bin/python3 "$probe" answers \
        "$calculator_pid" >/dev/null
}

# holds N WHAT: the field has N characters, as the accessibility bus tells (without the bus,
# which alone can tell, the test goes on at once).
holds() {
    $accessibility || return 0
    within 70 "the field holding $1 characters after $2" "${as_user[@]}" /usr/bin/python3 \
        "$probe" holds "$calculator_pid" "$1"
}

# What the field holds when a step fails, as the accessibility bus tells.
failure_state() {
    [[ -n $calculator_pid ]] && $accessibility || return 0
    timeout 20 "${as_user[@]}" /usr/bin/python3 "$probe" field "$calculator_pid"
}

# reads FILE MODE WHAT: another client reads exactly the file's text from the clipboard (MODE "")
# or the primary selection (MODE --primary), once the program has put it there.
reads() {
    step "reading ${1##*/}${2:+ as $2} after $3"
    for _ in $(seq 300); do
        timeout 60 "${as_user[@]}" wl-paste $2 -n >"$work/read" 2>/dev/null \
            && cmp -s "$work/read" "$1" && return
        sleep 0.2
    done
    fail "after $3 wl-paste${2:+ $2} reads $(wc -c <"$work/read") characters" \
        "'$(head -c 20 "$work/read")...', not those of ${1##*/}"
}

# offer FILE: wl-copy puts the file on the clipboard, until another client reads it back.
offer() {
    within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
    "${as_user[@]}" wl-copy --foreground <"$1" &
    pids+=($!)
    reads "$1" "" "wl-copy of ${1##*/}"
}

# stall MODE: a reader of the clipboard or primary selection that stops reading; its last
# process's id in $stalled once the pipe it no longer reads is full.
stall() {
    rm -f "$work/stalled"
    "${as_user[@]}" bash -c "wl-paste $1 -n 2>'$work/reader' |
        { echo \$BASHPID >'$work/stalled'; exec sleep 3600; }" &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/stalled ]] && break; sleep 0.1; done
    stalled=$(<"$work/stalled")
    pids+=("$stalled")
    timeout 60 /usr/bin/python3 "$probe" stalled "$stalled" \
        || fail "wl-paste${1:+ $1} did not stall on the program's text: $(<"$work/reader")"
}

# serve FILE WAY...: the test's own source offers the file's text as the clipboard, served in
# those ways (wayland_source serve); its process in $served_pid once it offers it.
serve() {
    "${as_user[@]}" "$source" serve "$@" >"$work/asked" 2>"$work/source.log" &
    served_pid=$!
    pids+=("$served_pid")
    for _ in $(seq 100); do grep -qx offered "$work/asked" && break; sleep 0.1; done
    grep -qx offered "$work/asked" || fail "the test's source offered nothing: $(<"$work/source.log")"
}

# closes WHAT: closing the window ends the program with status 0 and nothing on standard error.
closes() {
    within 5 "asking the window to close" "${as_user[@]}" swaymsg -q "[pid=$calculator_pid] kill"
    for _ in $(seq 300); do ended "$calculator_pid" && break; sleep 0.1; done
    ended "$calculator_pid" \
        || fail "the program did not end on closing $1; its threads:" "$(threads_of "$calculator_pid")"
    local status=0
    wait "$calculator_pid" || status=$?
    calculator_pid=
    ((status == 0)) || fail "the program ended with status $status on closing $1"
    # Past the lines Qt's Wayland platform writes about the compositor (qt_platform_lines).
    grep -vxF -f "$here/qt_platform_lines" "$work/stderr" >"$work/own_stderr" || true
    [[ -s $work/own_stderr ]] && fail "the program wrote to standard error by closing $1"
    return 0
}

# A million digits from wl-copy, pasted, copied and read back; the copy pasted after itself.
start
offer "$work/million"
keys -M ctrl v -m ctrl
keys -M ctrl a c -m ctrl
reads "$work/million" "" "a paste of a million digits and a copy"
keys -k End -M ctrl v -m ctrl
keys -M ctrl a c -m ctrl
reads "$work/million_twice" "" "a paste of the field's own copy of a million digits"

# (10^7 - 1)^2, twenty million digits, copied and read exactly.
offer "$work/nines"
keys -M ctrl a v -m ctrl
press '*'
to display
keys -M ctrl a v -m ctrl
press =
to display
keys -M ctrl a c -m ctrl
reads "$work/square" "" "a copy of (10^7 - 1)^2"

# A reader of the clipboard stalls: the window answers, the digit typed over the selection
# reaches another client as the primary selection, and the window closes.
stall ""
answers "with a reader of the clipboard stalled"
keys 7 -M ctrl a -m ctrl
printf 7 >"$work/seven"
reads "$work/seven" --primary "typing 7 with a reader of the clipboard stalled"
kill -0 "$stalled" || fail "the stalled reader of the clipboard ended"
closes "the window with a reader of the clipboard stalled"
kill -0 "$stalled" || fail "the stalled reader of the clipboard ended before the program"

# A reader of the primary selection stalls: the window answers, a copy of the selection reaches
# another client, and the window closes.
start
offer "$work/million"
keys -M ctrl v a -m ctrl
reads "$work/million" --primary "a paste of a million digits and select all"
stall --primary
answers "with a reader of the primary selection stalled"
keys -M ctrl c -m ctrl
reads "$work/million" "" "a copy with a reader of the primary selection stalled"
closes "the window with a reader of the primary selection stalled"
kill -0 "$stalled" || fail "the stalled reader of the primary selection ended before the program"

# The session's keyboard goes and another comes: the program's copies go out with the serials
# of the new keyboard's keys, which the compositor takes after another program's copy. The keys
# typed as the new keyboard comes may be lost, so a digit is typed and selected until the
# primary selection holds it.
start
replace_keyboard
printf 1 >"$work/one"
for _ in $(seq 20); do
    keys -M ctrl a -m ctrl 1 -M ctrl a -m ctrl
    for _ in $(seq 10); do
        timeout 10 "${as_user[@]}" wl-paste --primary -n >"$work/read" 2>/dev/null || true
        cmp -s "$work/read" "$work/one" && break 2
        sleep 0.2
    done
done
cmp -s "$work/read" "$work/one" || fail "no key of the new keyboard reached the field"
python3 - "$work" <<'PYTHON'
import sys
n = 20000
open(f"{sys.argv[1]}/nines_20000", "w").write("9" * n)
open(f"{sys.argv[1]}/square_40000", "w").write("9" * (n - 1) + "8" + "0" * (n - 1) + "1")
PYTHON
chown --reference="$work" "$work"/nines_20000 "$work"/square_40000
offer "$work/nines_20000"
keys -M ctrl a v -m ctrl
press '*'
to display
keys -M ctrl a v -m ctrl
press =
to display
keys -M ctrl a c -m ctrl
reads "$work/square_40000" "" "a copy of (10^20000 - 1)^2 with a new keyboard"
closes "the window after the keyboard was replaced"

# A paste from a program that offers a text and never writes it: the test's own source, which
# notes each request and holds its pipe open.
start
within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
"${as_user[@]}" "$source" silent >"$work/asked" 2>"$work/source.log" &
pids+=($!)
for _ in $(seq 100); do grep -qx offered "$work/asked" && break; sleep 0.1; done
grep -qx offered "$work/asked" || fail "the silent source offered nothing: $(<"$work/source.log")"
keys -M ctrl v -m ctrl
for _ in $(seq 300); do grep -qx asked "$work/asked" && break; sleep 0.1; done
grep -qx asked "$work/asked" || fail "the program did not ask for the clipboard's text on Ctrl+V"
answers "with a paste from a source that never writes"
# The paste is given up, and a digit typed after it reaches the field.
keys 7 -M ctrl a -m ctrl
printf 7 >"$work/seven"
reads "$work/seven" --primary "typing 7 after a paste from a source that never writes"
closes "the window after a paste from a source that never writes"

# Sources that serve otherwise than wl-copy, each pasted after a 5 typed into the field: an X11
# program's Latin-1 alone (through Xwayland) reads as its text; one that sleeps 2 s before it
# writes, and one that serves a single request, paste whole; one that writes half its text and
# then nothing is given up, and the field keeps its 5.
start
printf '12×34÷5=½ café µ² déjà vu, naïve façade' >"$work/latin1_text"
printf 5 >"$work/five"
chown --reference="$work" "$work/latin1_text" "$work/five"
for ways in "latin1_text latin1" "million sleep=2" "million once" "million part"; do
    read -r text how <<<"$ways"
    serve "$work/$text" $how
    keys -M ctrl a -m ctrl 5 -M ctrl v a -m ctrl
    if [[ $how == part ]]; then
        reads "$work/five" --primary "a paste from a source that wrote half its text and stopped"
    else
        cat "$work/five" "$work/$text" >"$work/expected"
        reads "$work/expected" --primary "a paste from a source that serves ($how)"
    fi
    kill "$served_pid"
done
closes "the window after pastes from sources that serve otherwise"

# A paste from a program that makes its text slowly, and that the machine stops for 3 s
# meanwhile: it works on the processor for longer than the silence after which a source that
# writes nothing is given up, then writes a million digits. The paste waits for them.
start
"${as_user[@]}" "$source" serve "$work/million" work=6 >"$work/asked" 2>"$work/source.log" &
busy_pid=$!
pids+=("$busy_pid")
for _ in $(seq 100); do grep -qx offered "$work/asked" && break; sleep 0.1; done
grep -qx offered "$work/asked" || fail "the busy source offered nothing: $(<"$work/source.log")"
keys -M ctrl v -m ctrl
for _ in $(seq 300); do grep -qx asked "$work/asked" && break; sleep 0.1; done
grep -qx asked "$work/asked" || fail "the program did not ask the busy source on Ctrl+V"
step "the busy source stopped for 3 s"
kill -STOP "$busy_pid"
sleep 3
kill -CONT "$busy_pid"
keys -M ctrl a -m ctrl
reads "$work/million" --primary "a paste from a source at work for 6 s, stopped for 3 s"
closes "the window after a paste from a busy source"
# A copy the compositor refuses: its keys, typed while a paste waited for a source that never
# writes, are carried out once another program has copied since, so the serial of their presses
# is older than that copy's. The clipboard stays the other program's, and the field's paste
# takes what other programs read.
start
offer "$work/million"
keys -M ctrl v -m ctrl
# The paste has come before the clipboard is the silent source's, which it would paste otherwise.
holds 1000000 "a paste of a million digits"
"${as_user[@]}" "$source" silent >"$work/asked" 2>"$work/source.log" &
pids+=($!)
for _ in $(seq 100); do grep -qx offered "$work/asked" && break; sleep 0.1; done
grep -qx offered "$work/asked" || fail "the silent source offered nothing: $(<"$work/source.log")"
keys -k End -M ctrl v -m ctrl
for _ in $(seq 300); do grep -qx asked "$work/asked" && break; sleep 0.1; done
grep -qx asked "$work/asked" || fail "the program did not ask for the clipboard's text on Ctrl+V"
keys -M ctrl a c -m ctrl
printf 5 >"$work/five"
# Another program's copy (not emptying the clipboard first, which any serial would follow):
# the silent source ends, and with it the paste.
"${as_user[@]}" wl-copy --foreground <"$work/five" &
pids+=($!)
reads "$work/five" "" "wl-copy of five"
reads "$work/million" --primary "select all once the paste was given up"
keys -k End -M ctrl v a c -m ctrl
cat "$work/million" "$work/five" >"$work/million_five"
reads "$work/million_five" "" "a paste after a copy the compositor refused"
closes "the window after a copy the compositor refused"

# A drop of a million digits from another program's window, which writes them a byte at a time
# until the test says: meanwhile the window answers, and then the field holds them exactly.
start
mkfifo "$work/drag_input"
"${as_user[@]}" "$source" drag "$work/million" <"$work/drag_input" >"$work/dragging" \
    2>"$work/source.log" &
pids+=($!)
exec 4>"$work/drag_input"
for _ in $(seq 300); do grep -qx shown "$work/dragging" && break; sleep 0.1; done
grep -qx shown "$work/dragging" || fail "the drag's window did not show: $(<"$work/source.log")"
within 5 "moving the drag's window" \
    "${as_user[@]}" swaymsg -q '[app_id=wayland_source] move position 0 0'
within 5 "asking sway for its outputs" "${as_user[@]}" swaymsg -r -t get_outputs >"$work/outputs"
within 10 "asking sway for its windows" "${as_user[@]}" swaymsg -r -t get_tree >"$work/tree"
# The output's size, the middle of the drag's window, and a point of the display field: its
# middle across, a little below the top of the window's content.
python3 - "$work/outputs" "$work/tree" "$calculator_pid" >"$work/points" <<'PYTHON'
import json, sys
output = json.load(open(sys.argv[1]))[0]["rect"]
def nodes(node):
    yield node
    for child in node["nodes"] + node["floating_nodes"]:
        yield from nodes(child)
def content(match):
    node = next(n for n in nodes(json.load(open(sys.argv[2]))) if match(n))
    return (node["rect"]["x"] + node["window_rect"]["x"], node["rect"]["y"] + node["window_rect"]["y"],
            node["window_rect"]["width"], node["window_rect"]["height"])
sx, sy, sw, sh = content(lambda n: n.get("app_id") == "wayland_source")
cx, cy, cw, ch = content(lambda n: n.get("pid") == int(sys.argv[3]))
print(output["width"], output["height"], sx + sw // 2, sy + sh // 2, cx + cw // 2, cy + 20)
PYTHON
cat "$work/points" >&4
for _ in $(seq 300); do grep -qx asked "$work/dragging" && break; sleep 0.1; done
grep -qx asked "$work/dragging" \
    || fail "nothing asked for the dropped text: $(<"$work/dragging") $(<"$work/source.log")"
answers "during a drop that has not come yet"
echo go >&4
for _ in $(seq 300); do grep -qx dropped "$work/dragging" && break; sleep 0.1; done
grep -qx dropped "$work/dragging" \
    || fail "the drop did not end: $(<"$work/dragging") $(<"$work/source.log")"
exec 4>&-
# The press on the drag's window gave it the keyboard.
within 5 "giving the window the keyboard back" \
    "${as_user[@]}" swaymsg -q "[pid=$calculator_pid] focus"
keys -M ctrl a c -m ctrl
reads "$work/million" "" "a drop of a million digits"
closes "the window after a drop"

echo "wayland transfers: passed"
