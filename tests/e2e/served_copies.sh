#!/usr/bin/env bash
# Other programs fetching the calculator's long copies under a real X server, as the program
# serves them from a connection of its own in INCR pieces (selection_requests checks who wrote
# every piece, and their sizes): a text of Latin-1 letters reads as it was pasted, asked for as
# TEXT, STRING or UTF8_STRING; the clipboard and the primary selection each give their own text;
# two transfers into one window both end whole, at once and one after the other; a fetch given
# up half-way and asked again into the same property comes whole; and so does one asked by a
# program given the window number of one that left half-way. A program that stops taking the
# pieces is given up on, though nothing else happens meanwhile.
set -euo pipefail

calculator=$1
close_window=$2
requests=$3
source "$(dirname "$0")/x_session.sh"
work=$(mktemp -d)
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
failure_logs+=("requests=what the last requesting program saw")

start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
"$calculator" 2>"$work/stderr" &
calculator_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Simple Calculator$' | head -n 1) \
    || fail "no window titled 'Simple Calculator' was mapped"

# The program carries out clicks and keys in order, each after the press before it is done.
click() { # a button by its label, or the display field
    local at
    at=$(widget_centre "$window" "$1") || fail "no button labelled $1"
    bounded 5 "clicking $1" xdotool mousemove --window "$window" $at click 1
}
keys() { bounded 5 "pressing $*" xdotool key --clearmodifiers "$@"; }

# expect MODE SELECTION:TARGET FILE [SELECTION:TARGET FILE]: the requests of selection_requests
# (fetch, again, together, in_turn) give the files' texts.
expect() {
    local mode=$1 status=0
    shift
    bounded 200 "$mode $1" "$requests" "$mode" "$1" "$work/got1" ${3:+"$3" "$work/got2"} \
        2>"$work/requests" || status=$?
    ((status == 0)) || fail "$mode $1 ${3:-}: the requesting program failed"
    cmp -s "$work/got1" "$2" || fail "$mode $1 ${3:-}: $1 is not the ${2##*/} text"
    if [[ -n ${3:-} ]]; then
        cmp -s "$work/got2" "$4" || fail "$mode $1 $3: $3 is not the ${4##*/} text"
    fi
    echo "$mode: $(paste -sd ';' "$work/requests")"
}

# until_fetched SELECTION:TARGET FILE: waits for the keys before to be carried out, until the
# selection gives the file's text.
until_fetched() {
    local attempt
    for attempt in $(seq 100); do
        if bounded 200 "fetching $1" "$requests" fetch "$1" "$work/got1" 2>"$work/requests" \
            && cmp -s "$work/got1" "$2"; then
            return
        fi
        sleep 0.5
    done
    fail "$1 never gave the ${2##*/} text: the last fetch gave $(wc -c <"$work/got1" 2>/dev/null) bytes"
}

# A long text of Latin-1 letters, pasted and copied whole, reads as it was pasted whether asked
# for as STRING, as TEXT (which the program sends as STRING, in Latin-1) or as UTF8_STRING.
unit='12×34÷5=½ café µ² déjà vu, naïve façade; '
for _ in $(seq 100); do printf '%s' "$unit"; done >"$work/hundred"
for _ in $(seq 300); do cat "$work/hundred"; done >"$work/latin" # 1.2 million characters
offer clipboard "$work/latin"
click display
pasted "pasting" xdotool key --clearmodifiers ctrl+a ctrl+v
keys ctrl+a ctrl+c
until_fetched CLIPBOARD:STRING "$work/latin"
expect fetch CLIPBOARD:TEXT "$work/latin"
expect fetch CLIPBOARD:UTF8_STRING "$work/latin"

# A long result copied, then a long stretch of it selected: (10^n - 1)^2 is n - 1 nines, an 8,
# n - 1 zeros and a 1; the stretch is all of it but its first three digits.
n=1500000
head -c "$n" /dev/zero | tr '\0' 9 >"$work/nines"
{ head -c $((n - 1)) /dev/zero | tr '\0' 9; printf 8; head -c $((n - 1)) /dev/zero | tr '\0' 0
  printf 1; } >"$work/square"
tail -c +4 "$work/square" >"$work/stretch"
offer clipboard "$work/nines"
click Clear; click display; pasted "pasting" xdotool key --clearmodifiers ctrl+v
click '*'; click display; pasted "pasting again" xdotool key --clearmodifiers ctrl+v
click =
click display
keys ctrl+a ctrl+c End shift+Home shift+Right shift+Right shift+Right
until_fetched PRIMARY:STRING "$work/stretch"
expect fetch CLIPBOARD:UTF8_STRING "$work/square"
expect fetch PRIMARY:UTF8_STRING "$work/stretch"

# Two transfers into one window: both selections at once, two targets at once, and one after
# the other into the same property.
expect together CLIPBOARD:UTF8_STRING "$work/square" PRIMARY:UTF8_STRING "$work/stretch"
expect together PRIMARY:STRING "$work/stretch" CLIPBOARD:UTF8_STRING "$work/square"
expect together CLIPBOARD:UTF8_STRING "$work/square" CLIPBOARD:TEXT "$work/square"
expect in_turn CLIPBOARD:UTF8_STRING "$work/square" PRIMARY:UTF8_STRING "$work/stretch"

# A fetch given up after its first piece, and the same asked again into the same property.
expect again CLIPBOARD:UTF8_STRING "$work/square"
expect again PRIMARY:STRING "$work/stretch"
# A program that left half-way, and the next given its window number asking at once.
expect left CLIPBOARD:UTF8_STRING "$work/square"
# A program that stops taking the pieces, while nothing else asks anything of the program: it is
# given up on all the same, and the text it held let go.
bounded 200 "stall CLIPBOARD:UTF8_STRING" "$requests" stall CLIPBOARD:UTF8_STRING \
    2>"$work/requests" || fail "stall CLIPBOARD:UTF8_STRING: the requesting program failed"

close_and_wait "$close_window" "$window" "$calculator_pid" \
    || fail "the program did not end after its window was asked to close"
calculator_pid=
[[ $exit_status == 0 ]] || fail "the program ended with status $exit_status"
[[ -s $work/stderr ]] && fail "standard error: $(cat "$work/stderr")"
echo "served copies: passed"
