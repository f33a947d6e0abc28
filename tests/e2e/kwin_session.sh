# Sourced by the Wayland tests, as sway_session.sh is (which says what a desktop's session file
# gives them), on a desktop named kwin: a headless KWin of the test's own, typed into through
# KWin's fake input protocol by the test's own keyboard, fake_keys, whose path the test sets in
# $fake_keys. KWin has no virtual keyboard protocol for wtype.
#
# KWin offers fake input only to a program that a desktop file in the user's applications folder
# names by its path and allows it (X-KDE-Wayland-Interfaces), written before KWin starts: KWin 5
# and 6 alike read it, from an applications menu. KWin does not run as root here, as sway does
# not.

source "$(dirname "${BASH_SOURCE[0]}")/session_user.sh"

# start_desktop: KWin on a virtual output, with the work folder as its XDG_RUNTIME_DIR and HOME
# and a bus of its own (its global shortcuts, Alt+F4 among them, live there), and its keyboard;
# sets WAYLAND_DISPLAY.
start_desktop() {
    unset DISPLAY WAYLAND_SOCKET WAYLAND_DISPLAY
    export XDG_RUNTIME_DIR=$work HOME=$work XDG_CONFIG_HOME=$work/.config \
        XDG_DATA_HOME=$work/.local/share
    # The installed kwin_wayland carries a file capability that a container may not grant, and
    # then it cannot start at all; a copy carries none.
    cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
    local program=$work/fake_keys
    cp "$fake_keys" "$program"
    mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
    # The keyboard, and the test's own source, whose drag has a pointer of its own.
    local allowed
    for allowed in "$program" "$source"; do
        cat >"$XDG_DATA_HOME/applications/${allowed##*/}.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=${allowed##*/}
Exec=$allowed
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
DESKTOP
    done
    # KWin finds the desktop files in KDE's index of applications, which holds those an
    # applications menu names: KDE's libraries of version 6 ship no menu (a Plasma session
    # brings its own), so the user's own names them all.
    mkdir -p "$XDG_CONFIG_HOME/menus"
    cat >"$XDG_CONFIG_HOME/menus/applications.menu" <<'MENU'
<Menu>
  <Name>Applications</Name>
  <DefaultAppDirs/>
  <Include><All/></Include>
</Menu>
MENU
    # No key repeats: a key held a moment too long on a busy machine would otherwise count twice.
    printf '[Keyboard]\nKeyRepeat=nothing\n' >"$XDG_CONFIG_HOME/kcminputrc"
    chown -R --reference="$work" "$work"

    "${as_user[@]}" dbus-daemon --session --nofork --nopidfile --print-address=1 \
        >"$work/kwin_bus" 2>"$work/kwin_bus.log" &
    pids+=($!)
    local _
    for _ in $(seq 100); do [[ -s $work/kwin_bus ]] && break; sleep 0.1; done
    [[ -s $work/kwin_bus ]] || fail "dbus-daemon did not start for KWin: $(<"$work/kwin_bus.log")"
    kwin_bus=$(head -n 1 "$work/kwin_bus")
    kwin_version=$("$work/kwin_wayland" --version 2>/dev/null) || true
    kwin_version=${kwin_version##* }
    # Drawn by QPainter: no software OpenGL to start. What its scripts print goes to its log.
    DBUS_SESSION_BUS_ADDRESS=$kwin_bus KWIN_COMPOSE=Q QT_LOGGING_RULES=kwin_scripting=true \
        "${as_user[@]}" "$work/kwin_wayland" --virtual --no-lockscreen --socket wayland-kwin \
        >"$work/kwin.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 300); do [[ -S $work/wayland-kwin ]] && break; sleep 0.1; done
    [[ -S $work/wayland-kwin ]] || fail "KWin did not start: $(cat "$work/kwin.log")"
    export WAYLAND_DISPLAY=wayland-kwin
    # Where KWin has no decoration of its own to draw (Breeze not installed), Qt would draw a
    # title bar inside the window's surface, and the points the tests take from the top of the
    # window's content would lie on it.
    export QT_WAYLAND_DISABLE_WINDOWDECORATION=1

    # One keyboard for the whole session, as on sway: a client that learns of a new keyboard
    # just as keys come from it loses them. It answers each run of keys once KWin has them.
    coproc keyboard { exec "${as_user[@]}" "$program" 2>"$work/keys.log"; }
    pids+=("$keyboard_PID")
    keys
}

# keys ARGUMENT...: typed by the session's keyboard, an argument a line, a run ended by an
# empty line.
keys() {
    step "typing $*"
    local typed=
    # Once the keyboard has ended, bash has closed its pipes and emptied their numbers.
    [[ -n ${keyboard[1]:-} ]] && printf '%s\n' "$@" "" >&"${keyboard[1]}" \
        && read -r -t 20 -u "${keyboard[0]}" typed || true
    [[ $typed == typed ]] || fail "typing $* failed: $(cat "$work/keys.log")"
}

# focused: the window is KWin's active one, which has the keyboard, as the window tells on the
# accessibility bus (so a test on KWin runs with the bus).
focused() {
    local status=0
    bounded 20 "asking the window whether it is active" "${as_user[@]}" /usr/bin/python3 \
        "$probe" active "$calculator_pid" || status=$?
    ((status == 0 || status == 1)) || fail "asking the window whether it is active failed (status $status)"
    return "$status"
}

# close_window: Alt+F4, KWin's shortcut for closing the active window, once it is the program's.
close_window() {
    focused || fail "the window of process $calculator_pid is not the active one to close"
    keys -M alt -k F4 -m alt
}

# kwin_script NAME SCRIPT: KWin runs the script, where say TEXT prints a line of its output; the
# lines once it has ended. A script's object on KWin's bus is /N in KWin 5, /Scripting/ScriptN
# from KWin 6 on.
kwin_script() {
    local name=$1 object id
    printf 'function say(text) { print("%s " + text); }\n%s\nsay("done");\n' "$name" "$2" \
        >"$work/$name.js"
    chown --reference="$work" "$work/$name.js"
    kwin_call /Scripting org.kde.kwin.Scripting.loadScript "string:$work/$name.js" \
        "string:$name" >"$work/script_id"
    id=$(awk '$1 == "int32" { print $2 }' "$work/script_id")
    [[ -n $id ]] || fail "KWin did not load the script $name: $(<"$work/script_id")"
    object=/Scripting/Script$id
    [[ $kwin_version == 5.* ]] && object=/$id
    kwin_call "$object" org.kde.kwin.Script.run >/dev/null
    local _
    for _ in $(seq 100); do grep -q "$name done" "$work/kwin.log" && break; sleep 0.1; done
    grep -q "$name done" "$work/kwin.log" || fail "KWin's script $name did not end"
    kwin_call /Scripting org.kde.kwin.Scripting.unloadScript "string:$name" >/dev/null
    sed -n "s/.*$name //p" "$work/kwin.log" | grep -vx done || true
}

# kwin_call OBJECT METHOD ARGUMENT...: a call to KWin on its bus.
kwin_call() {
    local object=$1 method=$2
    shift 2
    DBUS_SESSION_BUS_ADDRESS=$kwin_bus within 10 "calling KWin's $method" "${as_user[@]}" \
        dbus-send --session --print-reply --dest=org.kde.KWin "$object" "$method" "$@"
}
