#!/usr/bin/env bash
# Long transfers of the built program on Wayland, on a headless sway of its own: a 20-million-
# digit result reaches wl-paste exactly, a million characters from wl-copy paste, and the
# field's own long copy pastes back. A reader that stops reading, of the clipboard and of the
# primary selection, holds neither the window nor the program's end: meanwhile the window
# answers on the accessibility bus, keys typed into the field change what another client then
# reads, and closing the window ends the program while the reader still stalls; its transfer
# ends once another program copies. A reader that shuts its reading down half-way leaves the
# window answering. A drop whose source writes a byte at a time holds neither either, and its
# text then shows exactly. The drag is the test's own (wayland_source, the second argument), with
# a pointer of its own, as the headless seat has none.
#
#     wayland_transfers.sh PROGRAM WAYLAND_SOURCE [--without-accessibility]
set -euo pipefail
source "$(dirname "$0")/wayland_desktop.sh"

# The texts: a million random digits (and twice over), ten million nines, and their square's
# digits.
texts 10000000
cat "$work/million" "$work/million" >"$work/million_twice"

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
squared "$work/nines" "$work/square" "a copy of (10^7 - 1)^2"

# reader WAY: the test's own reader of the clipboard (wayland_source read WAY), once it has read
# the first part of the program's text.
reader() {
    : >"$work/reading"
    "${as_user[@]}" "$source" read "$1" >>"$work/reading" 2>"$work/source.log" &
    pids+=($!)
    for _ in $(seq 600); do grep -qx read "$work/reading" && break; sleep 0.1; done
    grep -qx read "$work/reading" || fail "the reader ($1) read nothing: $(<"$work/source.log")"
}

# reader_ended WHAT: the program has closed its end of the reader's transfer.
reader_ended() {
    for _ in $(seq 600); do grep -qx ended "$work/reading" && return; sleep 0.1; done
    fail "the program still holds the transfer of the reader $1"
}

# Readers that stop reading, of the clipboard and then of the primary selection.
stalled_readers

# Readers of the test's own (wayland_source read): one that shuts its reading down half-way,
# so that the program's next write fails, leaves the window answering; one that stops reading
# has its transfer ended once another program copies, not only once it goes.
start
offer "$work/million"
keys -M ctrl a v -m ctrl
keys -M ctrl a c -m ctrl
reads "$work/million" "" "a paste of a million digits and a copy"
reader shut
reader_ended "that shut its reading down"
answers "after a reader shut its reading down half-way"
reader stall
offer "$work/seven"
reader_ended "that stalled, after another program's copy"
closes "the window after readers that shut their reading down or stalled"

# A drop of a million digits from another program's window, which writes them a byte at a time
# until the test says: meanwhile the window answers, and then the field holds them exactly.
start
drag_source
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
drop_lands
# The press on the drag's window gave it the keyboard.
within 5 "giving the window the keyboard back" \
    "${as_user[@]}" swaymsg -q "[pid=$calculator_pid] focus"
keys -M ctrl a c -m ctrl
reads "$work/million" "" "a drop of a million digits"
closes "the window after a drop"

echo "wayland transfers: passed"
