#!/usr/bin/env bash
# The built program on GNOME's compositor, a headless mutter of its own, where copies go
# through the data device alone (no data control protocol) and other clients' windows take the
# keyboard a moment for each copy and paste: typed digits, a million digits pasted from wl-copy,
# a two-million-digit product read exactly by wl-paste, the primary selection, readers of the
# clipboard and of the primary selection that stop reading while the window answers and closes
# at once. Skipped (status 77) where mutter is not installed.
#
#     mutter_desktop.sh PROGRAM WAYLAND_SOURCE
set -euo pipefail
command -v mutter >/dev/null || { echo "mutter is not installed: skipped"; exit 77; }
desktop=mutter
source "$(dirname "$0")/wayland_desktop.sh"

# The texts: a million random digits, a million nines, and their square's digits.
texts 1000000
printf 4096 >"$work/typed"
chown --reference="$work" "$work/typed"

# Digits typed, copied and read by another client.
start
keys 4096 -M ctrl a c -m ctrl
reads "$work/typed" "" "typing 4096 and a copy"

# A million digits from wl-copy pasted over them, copied and read back.
offer "$work/million"
keys -M ctrl a v -m ctrl
holds 1000000 "a paste of a million digits"
keys -M ctrl a c -m ctrl
reads "$work/million" "" "a paste of a million digits and a copy"

# (10^6 - 1)^2, two million digits, copied and read exactly.
squared "$work/nines" "$work/square" "a copy of (10^6 - 1)^2"

# Readers that stop reading, of the clipboard and then of the primary selection.
stalled_readers

echo "mutter desktop: passed"
