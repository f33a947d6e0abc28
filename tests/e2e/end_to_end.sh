#!/usr/bin/env bash
# The built program under a real X server: the window appears with its title, real clicks and
# key presses give the right display, a failed press leaves one line on standard error, and
# closing the window ends the program with status 0. Leaves a screenshot in the artifact folder.
set -euo pipefail

calculator=$1
close_window=$2
artifacts=$3
drop_text=$4
requests=$5
mkdir -p "$artifacts"
source "$(dirname "$0")/x_session.sh"
work=$(mktemp -d)
: >"$work/empty"
calculator_pid=

cleanup() {
    [[ -n $calculator_pid ]] && kill "$calculator_pid" 2>/dev/null || true
    stop_xvfb
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/test_steps.sh"
source "$(dirname "$0")/x_offers.sh"

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

"$calculator" 2>"$work/stderr" &
calculator_pid=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Simple Calculator$' | head -n 1) \
    || fail "no window titled 'Simple Calculator' was mapped"
[[ $(xdotool getwindowname "$window") == "Simple Calculator" ]] || fail "wrong title"

click() { # a button by its label, or the display field
    local at
    at=$(widget_centre "$window" "$1") || fail "no button labelled $1"
    bounded 5 "clicking $1" xdotool mousemove --window "$window" $at click 1
    sleep "${2:-0.2}"
}

click_display() { click display; }


# shown: the display's text, through the clipboard, emptied first. The copy has been made when
# the empty offer's xclip ends, the selection taken from it; an empty display copies nothing.
shown() {
    click_display
    offer clipboard "$work/empty"
    bounded 5 "select all and copy" xdotool key --clearmodifiers ctrl+a ctrl+c
    local _
    for _ in $(seq 50); do kill -0 "$source_pid" 2>/dev/null || break; sleep 0.1; done
    bounded 5 "reading the display through the clipboard" xclip -selection clipboard -o \
        2>/dev/null || true
}

expect_shown() { # looks again for a while: the program may still be busy with the press
    local text attempt
    for attempt in $(seq 10); do
        text=$(shown)
        [[ $text == "$1" ]] && return
        sleep 0.3
    done
    fail "after $2 the display shows '$text', not '$1'"
}

# Mouse clicks on the buttons, typing into the field, "=" twice.
click 1; click 2; click +
click_display; xdotool type --delay 50 "30"; sleep 0.2
click =
expect_shown 42 "1 2 + (typed 30) ="
click =
expect_shown 54 "a second ="

# Keyboard only: Tab from the display field reaches "7", and space presses it.
click Clear
click_display
xdotool key Tab space; sleep 0.2
expect_shown 7 "Tab and space"

# A failed press: division by zero changes nothing and leaves one line on standard error.
click /; click 0; click =
expect_shown 0 "7 / 0 ="
kill -0 "$calculator_pid" 2>/dev/null || fail "the program ended after a failed press"
[[ $(grep -c 'division by zero' "$work/stderr") == 1 ]] || fail "no line about the division by zero"

click Clear; click 7; click /; click 2; click =
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$artifacts/calculator.png" \
    || fail "no screenshot"
expect_shown 3.5 "7 / 2 ="

close_and_expect_status_0() {
    close_and_wait "$close_window" "$window" "$calculator_pid" \
        || fail "the program did not end after its window was asked to close $1"
    calculator_pid=
    [[ $exit_status == 0 ]] || fail "the program ended with status $exit_status $1"
}

# Another program's primary selection, fetched apart from the window, by a middle click.
click Clear
printf '%s' 6060 >"$work/primary"
offer primary "$work/primary"
at=$(widget_centre "$window" display)
pasted "middle-clicking the display" xdotool mousemove --window "$window" $at click 2
expect_shown 6060 "a middle click with another program's primary selection"

# A long press: clicks made while "=" multiplies two five-million-digit numbers are carried out
# after it, in order.
paste_nines() {
    [[ -s $work/nines ]] || head -c 5000000 /dev/zero | tr '\0' 9 >"$work/nines"
    offer clipboard "$work/nines"
    click_display
    pasted "pasting five million nines" xdotool key --clearmodifiers ctrl+v
}
click Clear; paste_nines; click '*'; paste_nines
click =; click Clear; click 4; click 2
expect_shown 42 "Clear 4 2 clicked while = was at work"

# A long result's copy, fetched whole by another program: (10^n - 1)^2 is n - 1 nines, an 8,
# n - 1 zeros and a 1. It goes out in pieces from a thread of the program's own, in UTF-8 and in
# Latin-1 alike; a program that stops fetching half-way leaves the next fetch whole.
fetched() { # TARGET FILE: the clipboard's text in that form, into the file
    bounded 60 "fetching the copied text as $1" xclip -selection clipboard -t "$1" -o >"$2" \
        2>/dev/null || true
}
# The keys wait for the press or the paste before them: fetched as TARGET until it is EXPECTED.
expect_fetched() { # TARGET EXPECTED WHAT
    local attempt
    for attempt in $(seq 40); do
        fetched "$1" "$work/copied"
        cmp -s "$work/copied" "$2" && return
        sleep 0.3
    done
    fail "$3 fetched as $1 is $(wc -c <"$work/copied") bytes, not the $(wc -c <"$2") expected"
}
n=5000000
{ head -c $((n - 1)) /dev/zero | tr '\0' 9; printf 8; head -c $((n - 1)) /dev/zero | tr '\0' 0
  printf 1; } >"$work/square"
click Clear; paste_nines; click '*'; paste_nines; click =
click_display
bounded 5 "select all and copy" xdotool key --clearmodifiers ctrl+a ctrl+c
# Once the copy is made (Qt's list of formats names the UTF-8 MIME type, xclip's does not), a
# fetch given up while the digits are still printed, then whole fetches. The program that gives
# up leaves once its request is taken: the next fetch has its window number, and any answer to
# that request would be taken by xclip for its own.
for attempt in $(seq 40); do
    fetched TARGETS "$work/targets"
    grep -qx 'text/plain;charset=utf-8' "$work/targets" && break
    sleep 0.3
done
grep -qx UTF8_STRING "$work/targets" || fail "the copied square offers no UTF8_STRING"
bounded 60 "giving up a fetch" "$requests" give_up CLIPBOARD:UTF8_STRING
for target in UTF8_STRING STRING; do
    fetched "$target" "$work/copied"
    cmp -s "$work/copied" "$work/square" \
        || fail "the copied square fetched as $target is $(wc -c <"$work/copied") bytes, not it"
done
# A long text that is not a number goes out the same way.
{ printf 'x'; head -c 2000000 /dev/zero | tr '\0' 7; } >"$work/text"
{ cat "$work/text"; printf 9; } >"$work/typed"
offer clipboard "$work/text"
click_display
pasted "pasting the text, typing after it and copying it all" \
    xdotool key --clearmodifiers ctrl+a ctrl+v End 9 ctrl+a ctrl+c
expect_fetched UTF8_STRING "$work/typed" "the copied long text"

# Another program's drags dropped onto the empty display: the text is taken whole, a long one
# fetched apart from the window, and copied back as it came.
drop_onto_display() { # FILE
    local at
    at=$(widget_centre "$window" display)
    bounded 60 "dropping $(wc -c <"$1") bytes onto the display" \
        "$drop_text" "$window" $at "$1" >/dev/null || fail "the display did not take the drop"
}
click Clear
printf 4242 >"$work/short"
drop_onto_display "$work/short"
expect_shown 4242 "a drop of 4242 onto the empty display"
{ printf 3; head -c 1999999 /dev/zero | tr '\0' 5; } >"$work/dropped"
click Clear
drop_onto_display "$work/dropped"
click_display
bounded 5 "select all and copy" xdotool key --clearmodifiers ctrl+a ctrl+c
expect_fetched UTF8_STRING "$work/dropped" "the dropped long number"
close_and_expect_status_0 ""

# Closing the window while a long press is at work ends the program at once.
"$calculator" 2>"$work/stderr" &
calculator_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Simple Calculator$' | head -n 1) \
    || fail "no window the second time"
paste_nines; click '*'; paste_nines
click = 0
close_and_expect_status_0 "during a long press"
[[ -s $work/stderr ]] && fail "standard error after closing during a press: $(cat "$work/stderr")"
echo "end-to-end: passed; screenshot in $artifacts/calculator.png"
