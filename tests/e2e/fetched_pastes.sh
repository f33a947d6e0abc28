#!/usr/bin/env bash
# Other programs' texts as the built program fetches them on X11, for a paste, a middle click
# and a drop: they come exact, however the other program serves them, and they are fetched on
# the program's own connection, not the window's (whose thread would wait for them meanwhile):
# every request for a text comes from a client other than the one that made the window. An
# owner that answers only after the paste gave up on it leaves the next paste, from a slow owner
# of its own, that owner's text.
set -euo pipefail

calculator=$1
close_window=$2
paste_source=$3
timed_drop=$4
source "$(dirname "$0")/x_session.sh"
work=$(mktemp -d)
calculator_pid=
source_pids=() # the other programs still running

cleanup() {
    [[ -n $calculator_pid ]] && kill "$calculator_pid" 2>/dev/null || true
    for pid in "${source_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_xvfb
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/test_steps.sh"
failure_logs+=("sources=the other programs' standard error")

# A property of more than one 16 MiB read needs a request that long: up to 64 MiB here.
start_xvfb "$work" -maxbigreqsize 64 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

start_calculator() { # sets calculator_pid, window and display_at
    "$calculator" 2>"$work/stderr" &
    calculator_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Simple Calculator$' \
        | head -n 1) || fail "no window titled 'Simple Calculator' was mapped"
    display_at=$(widget_centre "$window" display)
}

close_calculator() {
    close_and_wait "$close_window" "$window" "$calculator_pid" \
        || fail "the program did not end after its window was asked to close"
    calculator_pid=
    [[ $exit_status == 0 ]] || fail "the program ended with status $exit_status"
}

# serve SELECTION TYPES FILE LOG [late SECONDS]: another program's copy of the file's bytes in
# those forms, each in one property, its requests noted in LOG, once it owns the selection
# (answered that late, with "late"); sets served_pid.
serve() {
    : >"$4" # not by the redirection, made only as the process starts: a log may be used again
    "$paste_source" "$window" "$1" "$2" "$3" "${@:5}" >>"$4" 2>>"$work/sources" &
    served_pid=$!
    source_pids+=("$served_pid")
    local _
    for _ in $(seq 300); do
        [[ $(head -n 1 "$4") == owned ]] && return
        kill -0 "$served_pid" 2>/dev/null || fail "paste_source did not come to own the $1"
        sleep 0.1
    done
    fail "paste_source did not come to own the $1"
}

# ended PID WHAT: waits until the other program ends, as it does when its selection is taken.
ended() {
    local _ status=0
    for _ in $(seq 1200); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1" || status=$?
            forget "$1"
            ((status == 0)) || fail "$2 ended with status $status"
            return
        fi
        sleep 0.1
    done
    fail "$2 was still running after two minutes"
}

stop() { # PID: ends another program that still serves
    kill "$1"
    wait "$1" 2>/dev/null || true
    forget "$1"
}

forget() { # PID: of another program that has ended
    local kept=() pid
    for pid in "${source_pids[@]}"; do [[ $pid == "$1" ]] || kept+=("$pid"); done
    source_pids=("${kept[@]}")
}

# shown FILE [PID]: the display's whole text and an "x" typed after it, into the file, as the
# primary selection that select all makes, once the program is seen to have taken it from
# another program's, after all the keys and clicks before: from the paste_source of that PID,
# or an empty one of its own. With the "x", even an empty display has a text to select.
shown() {
    local owner=${2:-}
    if [[ -z $owner ]]; then
        serve PRIMARY STRING /dev/null "$work/placeholder"
        owner=$served_pid
    fi
    bounded 30 "typing x and selecting all" xdotool key --clearmodifiers End x ctrl+a
    ended "$owner" "the other program's primary selection"
    bounded 60 "reading the display back" xclip -selection primary -o >"$1" 2>/dev/null \
        || fail "the display could not be read back"
}

# asked_apart LOG WHAT: the text was asked for, and never by the window's own connection.
asked_apart() {
    grep -q ' apart\b' "$1" || fail "$2: no request for the text from the program's own connection"
    ! grep -q ' window\b' "$1" \
        || fail "$2: the text was asked for on the window's connection: $(tr '\n' ';' <"$1")"
}

clear_display() {
    bounded 30 "clicking Clear" xdotool mousemove --window "$window" $(widget_centre "$window" Clear) \
        click 1
    bounded 30 "clicking the display" xdotool mousemove --window "$window" $display_at click 1
}

# A paste of a number longer than one read of a property, 16 MiB, put into the property at once
# (as a program does where the server takes requests that long), not by INCR. Its digits
# never repeat at a stretch: a piece read from the wrong place shows. On a loaded machine the
# server may take in a request that long more slowly than the program waits for an answer: a
# paste it gave up (it shows nothing) is made again, by a program just started, with nothing
# left over from the last.
seq 3000000 | tr -d '\n' >"$work/long" # 19.9 million digits
truncate -s $((17 * 1024 * 1024 + 3)) "$work/long"
{ cat "$work/long"; printf x; } >"$work/long.shown"
for attempt in $(seq 5); do
    start_calculator
    serve CLIPBOARD UTF8_STRING,STRING "$work/long" "$work/long.log"
    long_source=$served_pid
    bounded 30 "clicking the display" xdotool mousemove --window "$window" $display_at click 1
    bounded 30 "pasting" xdotool key --clearmodifiers ctrl+v
    shown "$work/shown"
    stop "$long_source"
    cmp -s "$work/shown" "$work/long.shown" && break
    [[ $(cat "$work/shown") == x ]] || break
    close_calculator
done
cmp -s "$work/shown" "$work/long.shown" \
    || fail "the 17 MiB paste shows $(($(wc -c <"$work/shown") - 1)) bytes, not the text pasted"
asked_apart "$work/long.log" "the 17 MiB paste"

# A middle click on a primary selection offered in Latin-1 alone (STRING), with non-breaking
# spaces (0xA0) around the number, as white space may be: it shows as Latin-1 reads.
clear_display
printf '\xa021\xa0' >"$work/latin1"
printf '\xc2\xa021\xc2\xa0x' >"$work/latin1.utf8"
serve PRIMARY STRING "$work/latin1" "$work/latin1.log"
bounded 30 "middle-clicking the display" xdotool mousemove --window "$window" $display_at click 2
shown "$work/shown" "$served_pid"
cmp -s "$work/shown" "$work/latin1.utf8" \
    || fail "a Latin-1 middle click shows '$(od -An -tx1 "$work/shown")', not c2 a0 32 31 c2 a0 (x)"
grep -q '^STRING ' "$work/latin1.log" || fail "the Latin-1 text was never asked for as STRING"
asked_apart "$work/latin1.log" "the Latin-1 middle click"

# A drop from a program that serves another drag's text to a request made at any time but the
# drop's: the text is asked for as XdndSelection, with the drop's time, apart from the window.
clear_display
printf 4242 >"$work/dropped"
printf 1111 >"$work/other_drag"
bounded 60 "the drop" "$timed_drop" "$window" $display_at "$work/dropped" "$work/other_drag" \
    >"$work/drop.log" 2>>"$work/sources" || fail "the display did not take the drop"
shown "$work/shown"
[[ $(cat "$work/shown") == 4242x ]] || fail "the drop of 4242 shows '$(cat "$work/shown")' (and x)"
asked_apart "$work/drop.log" "the drop"
if grep -qv '^XdndSelection [^ ]* apart drop$' "$work/drop.log"; then
    fail "the drop's text was asked for at another time: $(tr '\n' ';' <"$work/drop.log")"
fi

# An owner that answers only after the paste gave up on it, while the next paste waits for a
# slow owner of its own: the late answer does not land in that paste, which shows the text of
# the owner it asked.
clear_display
printf 1212 >"$work/late"
printf 3434 >"$work/slow"
serve CLIPBOARD UTF8_STRING "$work/late" "$work/late.log" late 7
late_source=$served_pid
bounded 30 "pasting" xdotool key --clearmodifiers ctrl+v
for _ in $(seq 300); do grep -q '^UTF8_STRING ' "$work/late.log" && break; sleep 0.1; done
grep -q '^UTF8_STRING ' "$work/late.log" || fail "the late owner was never asked for its text"
serve CLIPBOARD UTF8_STRING "$work/slow" "$work/slow.log" late 3
slow_source=$served_pid
bounded 30 "pasting again" xdotool key --clearmodifiers ctrl+v
for _ in $(seq 600); do grep -q '^answered' "$work/late.log" && break; sleep 0.1; done
grep -q '^answered' "$work/late.log" || fail "the late owner never answered"
shown "$work/shown"
[[ $(cat "$work/shown") == 3434x ]] \
    || fail "after a late owner's answer the paste shows '$(cat "$work/shown")', not 3434 (and x);" \
        "the late owner was asked: $(tr '\n' ';' <"$work/late.log"), the slow one: $(tr '\n' ';' <"$work/slow.log")"
stop "$slow_source"
ended "$late_source" "the late owner, its clipboard taken by the slow one,"

close_calculator
echo "fetched pastes: passed"
