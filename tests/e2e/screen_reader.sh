#!/usr/bin/env bash
# The built program as a screen reader meets it: a private X server and session bus with the
# accessibility bus on it, accessibility switched on the way a screen reader does it, and an
# AT-SPI client (tests/e2e/screen_reader.py) reading the window.
set -euo pipefail
calculator=$1
close_window=$2
[[ ${3:-} == --inside ]] || exec dbus-run-session -- "$0" "$calculator" "$close_window" --inside
source "$(dirname "$0")/x_session.sh"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_xvfb
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null 2>&1 && break
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$calculator" 2>"$work/stderr" &
calculator_pid=$!
pids+=("$calculator_pid")
/usr/bin/python3 "$(dirname "$0")/screen_reader.py"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Simple Calculator$' | head -n 1)
close_and_wait "$close_window" "$window" "$calculator_pid" && [[ $exit_status == 0 ]] \
    || { echo "FAIL: the program did not end with status 0 when closed" >&2; exit 1; }
