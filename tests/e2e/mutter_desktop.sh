#!/usr/bin/env bash
# The built program on GNOME's compositor, a headless mutter of its own, where copies go
# through the data device alone (no data control protocol) and other clients' windows take the
# keyboard a moment for each copy and paste: typed digits, a million digits pasted from wl-copy,
# a two-million-digit product read exactly by wl-paste, the primary selection, readers of the
# clipboard and of the primary selection that stop reading while the window answers and closes
# at once, and a drop from another program's window (the test's own wayland_source, the second
# argument, dragged with the seat's pointer). Skipped (status 77) where mutter is not installed.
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

# A drop of a million digits from another program's window, which writes them a byte at a time
# until the test says: meanwhile the window answers, and then the field holds them exactly. The
# calculator's window is maximized first, without Qt's own decorations, so that the field's
# place in it, which the accessibility bus tells, is its place on the screen; the drag's window
# fills the screen, and goes once its drag has begun.
QT_WAYLAND_DISABLE_WINDOWDECORATION=1 start
keys -M logo -k Up -m logo
step "the window maximized"
for _ in $(seq 300); do
    read -r width height x y field_width field_height \
        < <(timeout 70 "${as_user[@]}" /usr/bin/python3 "$probe" layout "$calculator_pid") \
        && ((width == 1024 && height == 768)) && break
    sleep 0.1
done
((width == 1024 && height == 768)) || fail "the window is ${width}x$height, not maximized"
drag_source
# The seat may take the first motion only to add its pointer, and the source makes its own then.
# The pointer then goes to the top left corner, the screen's middle, and the point of the field.
input "the pointer to the corner" move -10000 -10000
dragging pointer
input "the pointer to the corner again" move -10000 -10000
input "the pointer to the middle of the drag's window" move 512 384
dragging "at 512 384"
input "pressing on the drag's window" press
dragging dragging
to_x=$((x + field_width / 2 - 512)) to_y=$((y + field_height / 2 - 384))
input "the pointer halfway to the field" move $((to_x / 2)) $((to_y / 2))
input "the pointer onto the field" move $((to_x - to_x / 2)) $((to_y - to_y / 2))
dragging accepted
input "letting go over the field" release
drop_lands
keys -M ctrl a c -m ctrl
reads "$work/million" "" "a drop of a million digits"
closes "the window after a drop"

echo "mutter desktop: passed"
