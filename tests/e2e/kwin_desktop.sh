#!/usr/bin/env bash
# The built program's transfers on a headless KWin of its own, typed into by the test's own
# keyboard through KWin's fake input (fake_keys, the third argument): digits typed reach another
# client, a million digits from wl-copy paste, a two-million-digit square reaches wl-paste
# exactly, what is selected is the primary selection, a reader of the clipboard that stops
# reading holds neither the window nor the program's end, and closing the window with Alt+F4
# ends the program at once. Exits 77, a skip, where KWin is not installed.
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

echo "kwin desktop: passed"
