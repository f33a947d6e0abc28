#!/usr/bin/env bash
# Pastes of the built program on Wayland from other programs' sources, on a headless sway of its
# own: a paste whose source never writes holds neither the window nor the program's end, and is
# given up; an X11 program's Latin-1 reads as its text; a source that sleeps before it writes,
# one that serves a single request, and one that works for longer than that silence and is
# stopped for 3 s meanwhile, paste whole; one that writes half and stops pastes nothing. The
# field's long copy is offered in every text type, in Latin-1 as STRING and TEXT. A copy
# the compositor refuses, its press older than another program's copy, leaves the clipboard the
# other's for the field's paste too, until the window's next key offers it again (a second refusal
# is told on standard error); when the seat's only keyboard goes and another comes, the
# program's long copy still lands after another program's copy. The sources are the test's own
# (wayland_source, the second argument).
#
#     wayland_sources.sh PROGRAM WAYLAND_SOURCE [--without-accessibility]
set -euo pipefail
source "$(dirname "$0")/wayland_desktop.sh"
timed_keys=$(reachable "$(dirname "$2")/timed_keys") # built beside the source, the second argument

# The text: a million random digits.
python3 - "$work" <<'PYTHON'
import random, sys
random.seed(1000000)
digits = str(random.randrange(1, 10)) + "".join(random.choices("0123456789", k=999999))
open(f"{sys.argv[1]}/million", "w").write(digits)
PYTHON
chown -R --reference="$work" "$work"

# The session's keyboard goes and another comes: the program's copies go out with the serials
# of the new keyboard's keys, which the compositor takes after another program's copy. The keys
# typed as the new keyboard comes may be lost, so a digit is typed and selected until the
# primary selection holds it.
start
replace_keyboard
printf 1 >"$work/one"
for _ in $(seq 20); do
    keys -M ctrl a -m ctrl 1 -M ctrl a -m ctrl
    for _ in $(seq 10); do
        timeout 10 "${as_user[@]}" wl-paste --primary -n >"$work/read" 2>/dev/null || true
        cmp -s "$work/read" "$work/one" && break 2
        sleep 0.2
    done
done
cmp -s "$work/read" "$work/one" || fail "no key of the new keyboard reached the field"
python3 - "$work" <<'PYTHON'
import sys
n = 20000
open(f"{sys.argv[1]}/nines_20000", "w").write("9" * n)
open(f"{sys.argv[1]}/square_40000", "w").write("9" * (n - 1) + "8" + "0" * (n - 1) + "1")
PYTHON
chown --reference="$work" "$work"/nines_20000 "$work"/square_40000
squared "$work/nines_20000" "$work/square_40000" "a copy of (10^20000 - 1)^2 with a new keyboard"
closes "the window after the keyboard was replaced"

# A paste from a program that offers a text and never writes it: the test's own source, which
# notes each request and holds its pipe open.
start
within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
offering silent
keys -M ctrl v -m ctrl
for _ in $(seq 300); do grep -qx asked "$work/asked" && break; sleep 0.1; done
grep -qx asked "$work/asked" || fail "the program did not ask for the clipboard's text on Ctrl+V"
answers "with a paste from a source that never writes"
# The paste is given up, and a digit typed after it reaches the field.
keys 7 -M ctrl a -m ctrl
printf 7 >"$work/seven"
reads "$work/seven" --primary "typing 7 after a paste from a source that never writes"
closes "the window after a paste from a source that never writes"

# Sources that serve otherwise than wl-copy, each pasted after a 5 typed into the field: an X11
# program's Latin-1 alone (through Xwayland) reads as its text; one that sleeps 2 s before it
# writes, and one that serves a single request, paste whole; one that writes half its text and
# then nothing is given up, and the field keeps its 5.
start
printf '12×34÷5=½ café µ² déjà vu, naïve façade' >"$work/latin1_text"
printf 5 >"$work/five"
chown --reference="$work" "$work/latin1_text" "$work/five"
for ways in "latin1_text latin1" "million sleep=2" "million once" "million part"; do
    read -r text how <<<"$ways"
    serve "$work/$text" $how
    keys -M ctrl a -m ctrl 5 -M ctrl v a -m ctrl
    if [[ $how == part ]]; then
        reads "$work/five" --primary "a paste from a source that wrote half its text and stopped"
    else
        cat "$work/five" "$work/$text" >"$work/expected"
        reads "$work/expected" --primary "a paste from a source that serves ($how)"
    fi
    kill "$served_pid"
done
# The field's long copy of a Latin-1 text offers every type a program may ask for, and reads
# in UTF-8 but for STRING and TEXT, which an X11 program asks for through Xwayland: Latin-1.
for _ in $(seq 100); do cat "$work/latin1_text"; done >"$work/latin1_long"
iconv -f UTF-8 -t LATIN1 "$work/latin1_long" >"$work/latin1_bytes"
chown --reference="$work" "$work/latin1_long" "$work/latin1_bytes"
serve "$work/latin1_long"
keys -M ctrl a v -m ctrl
keys -M ctrl a c -m ctrl
reads "$work/latin1_long" "" "a copy of a long Latin-1 text"
types=$(timeout 10 "${as_user[@]}" wl-paste --list-types) || fail "wl-paste lists no types"
for type in "text/plain;charset=utf-8" text/plain UTF8_STRING STRING TEXT; do
    grep -qxF "$type" <<<"$types" || fail "the field's copy is not offered as $type: $types"
    expected=$work/latin1_long
    [[ $type == STRING || $type == TEXT ]] && expected=$work/latin1_bytes
    timeout 10 "${as_user[@]}" wl-paste -n -t "$type" >"$work/read" \
        || fail "the field's copy could not be read as $type"
    cmp -s "$work/read" "$expected" || fail "the field's copy read as $type is not ${expected##*/}"
done
closes "the window after pastes from sources that serve otherwise"

# A paste from a program that makes its text slowly, and that the machine stops for 3 s
# meanwhile: it works on the processor for longer than the silence after which a source that
# writes nothing is given up, then writes a million digits. The paste waits for them.
start
serve "$work/million" work=6
busy_pid=$served_pid
keys -M ctrl v -m ctrl
for _ in $(seq 300); do grep -qx asked "$work/asked" && break; sleep 0.1; done
grep -qx asked "$work/asked" || fail "the program did not ask the busy source on Ctrl+V"
step "the busy source stopped for 3 s"
kill -STOP "$busy_pid"
sleep 3
kill -CONT "$busy_pid"
keys -M ctrl a -m ctrl
reads "$work/million" --primary "a paste from a source at work for 6 s, stopped for 3 s"
closes "the window after a paste from a busy source"
# A copy the compositor refuses: its keys, typed while a paste waited for a source that never
# writes, are carried out once another program has copied since, so the serial of their presses
# is older than that copy's. The clipboard stays the other program's, and the field's paste
# typed with them takes what other programs read; the window's next key offers the copy again,
# and it lands.
start
offer "$work/million"
keys -M ctrl v -m ctrl
# The paste has come before the clipboard is the silent source's, which it would paste otherwise.
holds 1000000 "a paste of a million digits"
offering silent
keys -k End -M ctrl v -m ctrl
for _ in $(seq 300); do grep -qx asked "$work/asked" && break; sleep 0.1; done
grep -qx asked "$work/asked" || fail "the program did not ask for the clipboard's text on Ctrl+V"
keys -M ctrl a c -m ctrl -k End -M ctrl v -m ctrl
printf 5 >"$work/five"
cat "$work/million" "$work/five" >"$work/million_five"
# Another program's copy (not emptying the clipboard first, which any serial would follow):
# the silent source ends, and with it the paste.
"${as_user[@]}" wl-copy --foreground <"$work/five" &
pids+=($!)
reads "$work/five" "" "wl-copy of five"
holds 1000001 "a paste after a copy the compositor refused"
reads "$work/five" "" "a paste after a copy the compositor refused"
keys -k End
reads "$work/million" "" "a key after a copy the compositor refused"

printf 7 >"$work/seven"
printf 8 >"$work/eight"
chown --reference="$work" "$work/seven" "$work/eight"
# A copy of one digit takes the same way as a long one. Typed ahead while the program is
# stopped, with the times a keyboard gives its keys: the copy's press older than another
# program's copy, keys after it newer. Refused with its own press's serial, the copy goes out
# again at once with the later keys' serial, and lands.
kill -STOP "$calculator_pid"
within 20 "typing a copy" "${as_user[@]}" "$timed_keys" -k End -M shift -k Left -m shift \
    -M ctrl c -m ctrl
# Emptied first: a reader would otherwise wait on the stopped program's copy.
within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
"${as_user[@]}" wl-copy --foreground <"$work/seven" &
pids+=($!)
reads "$work/seven" "" "wl-copy of seven while the program was stopped"
within 20 "typing a selection of all" "${as_user[@]}" "$timed_keys" -M ctrl a -m ctrl
kill -CONT "$calculator_pid"
reads "$work/million_five" --primary "select all after a copy"
reads "$work/five" "" "a copy typed before another program's, with keys after it"

# Refused with no key after the other program's copy: the copy waits, and the selection of the
# keys typed with it, offered after it, lands. Then refused again: the key after the refused copy
# waits unread while another program copies. One line says the copy is not on the clipboard.
kill -STOP "$calculator_pid"
keys -M ctrl c -m ctrl -M shift -k Left -m shift
within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
"${as_user[@]}" wl-copy --foreground <"$work/seven" &
pids+=($!)
reads "$work/seven" "" "wl-copy of seven while the program was stopped"
kill -CONT "$calculator_pid"
reads "$work/million" --primary "a selection after a refused copy"
reads "$work/seven" "" "a copy refused"
kill -STOP "$calculator_pid"
keys -k End
within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
"${as_user[@]}" wl-copy --foreground <"$work/eight" &
pids+=($!)
reads "$work/eight" "" "wl-copy of eight while the program was stopped"
kill -CONT "$calculator_pid"
refusal="calculator: the copied text is not on the clipboard: the desktop gave it to another program"
for _ in $(seq 300); do grep -qxF "$refusal" "$work/stderr" && break; sleep 0.1; done
grep -qxF "$refusal" "$work/stderr" || fail "no line said a copy refused twice is not on the clipboard"
reads "$work/eight" "" "a copy refused twice"
closes "the window after a copy the compositor refused twice" "$refusal"

echo "wayland sources: passed"
