#!/usr/bin/env bash
# Runs a command as a desktop set to a language runs its programs: with LANG=LOCALE, LANGUAGE
# unless it is "-", and nothing else of the caller's locale. A locale other than C's is made for
# the command with localedef into a folder of its own, so that a machine on which it was never
# generated runs the command all the same.
#
#     in_locale.sh LOCALE LANGUAGE COMMAND [ARGUMENT...]
set -euo pipefail
locale=$1
language=$2
shift 2
for name in $(compgen -e); do
    [[ $name == LC_* ]] && unset "$name"
done
unset LANGUAGE LOCPATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $locale != C.* ]]; then
    localedef --inputfile "${locale%%.*}" --charmap "${locale#*.}" "$work/$locale"
    export LOCPATH=$work
fi
charmap=$(LC_ALL=$locale locale charmap 2>/dev/null)
[[ $charmap == UTF-8 ]] || { echo "in_locale.sh: no locale $locale (charmap $charmap)" >&2; exit 1; }
export LANG=$locale
[[ $language == - ]] || export LANGUAGE=$language
"$@"
