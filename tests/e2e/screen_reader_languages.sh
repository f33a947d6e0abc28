#!/usr/bin/env bash
# The built program as a screen reader meets it on an English desktop and on a German one, in
# locales made for the runs: the same window in both (screen_reader.sh checks its title, the
# display and the buttons by their names), and each action of the display described in Qt's
# German on the German desktop, in another text than on the English one.
set -euo pipefail
calculator=$1
close_window=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for locale in C.UTF-8 de_DE.UTF-8; do
    TOLD_ACTIONS=$work/$locale bash "$here/../window/in_locale.sh" "$locale" - \
        bash "$here/screen_reader.sh" "$calculator" "$close_window" \
        || fail "the screen reader's checks failed in $locale"
done
english=$work/C.UTF-8
german=$work/de_DE.UTF-8
[[ -s $english ]] || fail "the display has no actions to tell of"
# One line per action, "NAME: DESCRIPTION": the same actions, each described otherwise.
cut -d: -f1 "$english" | cmp -s - <(cut -d: -f1 "$german") \
    || fail "the display's actions differ: $(paste -d'|' "$english" "$german")"
! paste -d'\n' "$english" "$german" | uniq -d | grep -q . \
    || fail "actions described in English on the German desktop: $(cat "$german")"
echo "screen reader languages: the same window, its actions told in German on a German desktop"
