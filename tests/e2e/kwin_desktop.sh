#!/usr/bin/env bash
# The built program's transfers on a headless KWin of its own, typed into by the test's own
# keyboard through KWin's fake input (fake_keys, the third argument): digits typed reach another
# client, a million digits from wl-copy paste, a two-million-digit square reaches wl-paste
# exactly, what is selected is the primary selection, a reader of the clipboard that stops
# reading holds neither the window nor the program's end, and closing the window with Alt+F4
# ends the program at once. A drop whose source writes a byte at a time holds the window not
# either, and its text then shows exactly. Exits 77, a skip, where KWin is not installed.
#
#     kwin_desktop.sh PROGRAM WAYLAND_SOURCE FAKE_KEYS
set -euo pipefail
command -v kwin_wayland >/dev/null || { echo "kwin_wayland is not installed: skipped"; exit 77; }
desktop=kwin
fake_keys=$3
source "$(dirname "$0")/wayland_desktop.sh" "$1" "$2"
failure_logs+=("kwin.log=KWin's output" "keys.log=the keyboard's errors")

# The texts: a million random digits, a million nines, and their square's digits.
texts 1000000
printf 123 >"$work/typed"
chown --reference="$work" "$work/typed"

# Typed digits, selected and copied.
start
keys 1 2 3
holds 3 "typing 123"
keys -M ctrl a c -m ctrl
reads "$work/typed" "" "typing 123 and a copy"
reads "$work/typed" --primary "typing 123 and select all"

# A million digits from wl-copy, pasted over the selection, copied and read back.
offer "$work/million"
keys -M ctrl v -m ctrl
holds 1000000 "a paste of a million digits"
keys -M ctrl a c -m ctrl
reads "$work/million" "" "a paste of a million digits and a copy"

# (10^6 - 1)^2, two million digits, copied and read exactly.
squared "$work/nines" "$work/square" "a copy of (10^6 - 1)^2"

# Readers that stop reading, of the clipboard and then of the primary selection.
stalled_readers

# A drop of a million digits from another program's window, which writes them a byte at a time
# until the test says: meanwhile the window answers, and then the field holds them exactly. The
# drag is the test's own (wayland_source), with KWin's fake input as its pointer.
start
drag_source
# The drag's window at the top left, the calculator's beside it, and where their contents are.
# Rounded: KWin 6 places windows in fractions of a pixel.
kwin_script place "
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of windows) {
    const dragging = w.resourceClass == 'wayland_source';
    if (!dragging && w.pid != $calculator_pid)
        continue;
    const frame = w.frameGeometry;
    frame.x = dragging ? 0 : 200;
    frame.y = 0;
    w.frameGeometry = frame;
    // KWin 5 tells only where the window's surface is: its content, as neither window draws
    // a frame or shadow of its own.
    const g = w.clientGeometry || w.bufferGeometry;
    say([dragging ? 'dragging' : 'calculator', g.x, g.y, g.width, g.height].map(
        v => typeof v == 'number' ? Math.round(v) : v).join(' '));
}" >"$work/windows"
# The middle of the drag's window, and a point of the display field: its middle across, a
# little below the top of the window's content. The output's size is of no account to KWin's
# pointer.
awk '$1 == "dragging" { sx = $2 + int($4 / 2); sy = $3 + int($5 / 2); s = 1 }
     $1 == "calculator" { cx = $2 + int($4 / 2); cy = $3 + 20; c = 1 }
     END { if (s && c) print 0, 0, sx, sy, cx, cy }' "$work/windows" >"$work/points"
[[ -s $work/points ]] || fail "KWin did not tell where the windows are: $(<"$work/windows")"
cat "$work/points" >&4
drop_lands
# The press on the drag's window made it the active one.
kwin_script activate "
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of windows)
    if (w.pid == $calculator_pid) {
        if ('activeWindow' in workspace)
            workspace.activeWindow = w;
        else
            workspace.activeClient = w;
    }" >/dev/null
for _ in $(seq 100); do focused && break; sleep 0.1; done
focused || fail "the window of process $calculator_pid did not get the keyboard back"
keys -M ctrl a c -m ctrl
reads "$work/million" "" "a drop of a million digits"
closes "the window after a drop"

echo "kwin desktop: passed"
