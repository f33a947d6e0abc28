#!/usr/bin/env bash
# Start-up time and memory of the built program under its own Xvfb: the median time from
# launch until the window is mapped, the resident memory then, and the resident memory after a
# million-digit product is shown and ten digits are pressed onto it.
# Usage: benchmarks/startup_and_memory.sh BUILD-DIR [RUNS]
set -euo pipefail

build=$1
runs=${2:-15}
calculator=$build/simple-calculator
close_window=$build/tests/e2e/close_window
source "$(dirname "$0")/../tests/e2e/x_session.sh"
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

launch() { # sets ms (launch to mapped window), pid and window
    local start end
    start=$(date +%s%N)
    "$calculator" 2>/dev/null &
    pid=$!
    window=
    until [[ -n $window ]]; do # xdotool's own --sync looks only twice a second
        kill -0 "$pid" 2>/dev/null || { echo "the calculator did not start" >&2; exit 1; }
        window=$(xdotool search --onlyvisible --name '^Simple Calculator$' 2>/dev/null | head -n 1) || true
    done
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
}

quit() { "$close_window" "$window"; wait "$pid"; }

for _ in $(seq "$runs"); do
    launch
    sleep 0.3
    echo "$ms $(rss_kib "$pid")" >>"$work/starts"
    quit
done
echo "start-up to mapped window: median $(cut -d' ' -f1 "$work/starts" | median) ms over $runs runs"
echo "resident memory at start:  median $(cut -d' ' -f2 "$work/starts" | median) KiB"

# A million-digit product: paste half a million nines twice, "*" between, then "=".
launch
click() { # a button by its label, or the display field; then waits
    xdotool mousemove --window "$window" $(widget_centre "$window" "$1") click 1
    sleep "${2:-0.3}"
}
paste_nines() {
    head -c 500000 /dev/zero | tr '\0' 9 | xclip -selection clipboard
    click display
    xdotool key --clearmodifiers ctrl+v
    sleep 2
}
paste_nines
click '*'
paste_nines
click = 3
echo "resident memory with a million digits shown: $(rss_kib "$pid") KiB"
for _ in $(seq 10); do click 7 1; done
echo "after ten digit presses on it:                $(rss_kib "$pid") KiB"
quit
