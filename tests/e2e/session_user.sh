# Sourced by the desktops' session files, once the test has made its work folder $work: the user
# the compositor and its clients run as, through as_user (nobody when the test runs as root, as
# compositors do not run as root here), and the work folder theirs.

as_user=()
if ((EUID == 0)); then
    as_user=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
    chown nobody: "$work"
fi
chmod 0700 "$work"

# reachable FILE: the file itself when the session's user can read it, else a copy of it in the
# work folder: the build tree may lie in a folder closed to the user nobody.
reachable() {
    if "${as_user[@]}" test -r "$1"; then
        echo "$1"
    else
        cp "$1" "$work/" && chown --reference="$work" "$work/${1##*/}" && echo "$work/${1##*/}"
    fi
}
