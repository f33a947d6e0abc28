#!/usr/bin/env bash
# The Debian package: cpack builds it, lintian finds nothing to warn about, it depends on FLINT's
# package and recommends Qt's translations, dpkg installs it into a throwaway root, the installed
# desktop entry, icon and metainfo hold together, the installed program starts under Xvfb with
# its title, class and icon and ends with status 0 when its window is closed, and purging the
# package leaves nothing behind. Keeps the package as an artifact.
set -euo pipefail

cpack_config=$1
close_window=$2
artifacts=$3
flint_soname=$4 # loaded by the program when a product needs it, so not in its ELF dependencies
mkdir -p "$artifacts"
source "$(dirname "$0")/../e2e/x_session.sh"
work=$(mktemp -d)
calculator_pid=

cleanup() {
    [[ -n $calculator_pid ]] && kill "$calculator_pid" 2>/dev/null || true
    stop_xvfb
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Building the package.
cpack --config "$cpack_config" -B "$work/cpack" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
debs=("$work"/cpack/*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "cpack made no .deb, or more than one"
deb=$artifacts/$(basename "${debs[0]}")
mv "${debs[0]}" "$deb"
package=$(dpkg-deb --field "$deb" Package)

# FLINT is loaded at run time, so dpkg-shlibdeps cannot see it: the package must name the one
# that holds its library.
flint_package=$(dpkg-query --search "*/$flint_soname" 2>/dev/null | sed -n '1s/:.*//p' || true)
[[ -n $flint_package ]] || fail "no installed package holds $flint_soname"
dpkg-deb --field "$deb" Depends | tr ',' '\n' | grep -Eq "^ *$flint_package( |$)" \
    || fail "the package does not depend on $flint_package, which holds $flint_soname"

# Qt 6's translation of its own texts is read at run time too: the package must recommend the
# one that holds it.
translations_package=$(dpkg-query --search '*/qt6/translations/qtbase_de.qm' 2>/dev/null \
    | sed -n '1s/:.*//p' || true)
[[ -n $translations_package ]] || fail "no installed package holds Qt's translations"
dpkg-deb --field "$deb" Recommends | tr ',' '\n' | grep -Eq "^ *$translations_package( |$)" \
    || fail "the package does not recommend $translations_package, which holds Qt's translations"

# Debian's checks; info-level notes are shown but do not fail.
lintian_status=0
lintian --fail-on error,warning --info "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v 'root privileges' "$work/lintian" || true
((lintian_status == 0)) || fail "lintian found errors or warnings"

# Installing into a throwaway root whose package database is a copy of this machine's, so the
# package's dependencies are checked against what is installed here (where it will run).
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
cp /var/lib/dpkg/status "$admin/status"
as_root=()
((EUID == 0)) || as_root=(fakeroot)
dpkg_root() { "${as_root[@]}" dpkg --root="$root" --log="$work/dpkg.log" "$@"; }
find "$root" | sort >"$work/before"
dpkg_root --install "$deb" >"$work/dpkg.out" 2>&1 \
    || { cat "$work/dpkg.out" >&2; fail "dpkg could not install the package"; }

# What a desktop reads: the entry, the program and icon it names, the metainfo beside it.
entries=("$root"/usr/share/applications/*.desktop)
((${#entries[@]} == 1)) && [[ -f ${entries[0]} ]] || fail "no single desktop entry installed"
entry_key() { sed -n "s/^$1=//p" "${entries[0]}"; }
program=$root/usr/bin/$(entry_key Exec)
[[ -x $program ]] || fail "the entry's Exec= names no installed program"
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$(entry_key Icon).svg ]] \
    || fail "the entry's Icon= names no installed icon"
appstreamcli validate-tree --no-net "$root" >"$work/validate-tree" 2>&1 \
    || { cat "$work/validate-tree" >&2; fail "the installed metainfo does not hold together"; }
zcat "$root/usr/share/man/man1/$(basename "$program").1.gz" | grep -q '^\.TH' \
    || fail "no manual page for the program"

# The installed program on a real X server.
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
"$program" 2>"$work/stderr" &
calculator_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Simple Calculator$' | head -n 1) \
    || fail "the installed program mapped no window titled 'Simple Calculator'"
# The desktop ties the window to its entry by the window's class, and shows the window's icon.
xdotool search --classname "^$(entry_key StartupWMClass)\$" >"$work/same_class" || true
grep -qx "$window" "$work/same_class" || fail "the window's class is not the entry's StartupWMClass"
xprop -id "$window" _NET_WM_ICON >"$work/icon"
grep -q '^_NET_WM_ICON(CARDINAL) =' "$work/icon" || fail "the window has no icon"
close_and_wait "$close_window" "$window" "$calculator_pid" \
    || fail "the installed program did not end after its window was asked to close"
calculator_pid=
[[ $exit_status == 0 ]] || fail "the installed program ended with status $exit_status: $(cat "$work/stderr")"

# Purging leaves the root as it was, apart from dpkg's own bookkeeping.
dpkg_root --purge "$package" >"$work/dpkg.out" 2>&1 \
    || { cat "$work/dpkg.out" >&2; fail "dpkg could not purge the package"; }
find "$root" | sort | grep -v "^$admin/" >"$work/after"
left=$(comm -13 "$work/before" "$work/after")
[[ -z $left ]] || fail "purging left behind: $left"
ls "$admin/info" | grep -q "^$package\." && fail "dpkg still holds files of $package"
echo "debian package: passed; $deb"
