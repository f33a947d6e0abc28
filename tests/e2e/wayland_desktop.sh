# Sourced by the Wayland transfer tests with their arguments (the built program, the test's own
# source wayland_source, and --without-accessibility for a run under the thread sanitizer, whose
# reports Qt's bus threads, built without it, would fill): a headless compositor of the test's
# own, a user bus with the accessibility bus on it, and the steps the tests take. Without the
# bus, the program has none to reach, and the keys typed meanwhile alone show the window live.
# The compositor is sway, or the desktop the sourcing test names in $desktop before: its session
# file DESKTOP_session.sh starts it and types.
#
# Compositors do not run as root here: as root, the compositor and every client run as nobody.

calculator=$1
source=$2 # wayland_source
accessibility=true
[[ ${3:-} == --without-accessibility ]] && accessibility=false
here=$(dirname "$0")
work=$(mktemp -d) # the desktop's XDG_RUNTIME_DIR and HOME, and the test's own files
pids=()           # sway, the buses, the keyboard, copies and readers: stopped on exit
calculator_pid=

cleanup() {
    # Continued too: a test may have stopped it.
    [[ -n $calculator_pid ]] && kill "$calculator_pid" 2>/dev/null && kill -CONT "$calculator_pid" 2>/dev/null || true
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$here/test_steps.sh"
source "$here/${desktop:-sway}_session.sh"
calculator=$(reachable "$calculator")
source=$(reachable "$source")
probe=$(reachable "$here/wayland_probe.py")
start_desktop

# A user bus of the test's own with the accessibility bus on it: the window's thread answers
# its calls.
if $accessibility; then
    "${as_user[@]}" dbus-daemon --session --nofork --nopidfile --print-address=1 \
        >"$work/bus" 2>"$work/bus.log" &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/bus ]] && break; sleep 0.1; done
    [[ -s $work/bus ]] || fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    "${as_user[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately \
        2>"$work/at-spi.log" &
    pids+=($!)
    for _ in $(seq 100); do
        "${as_user[@]}" dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
            variant:boolean:true >/dev/null 2>&1 && break
        sleep 0.1
    done
fi

# start: the calculator, until its window is there; the keyboard's focus then goes to the field.
tab_order=(display 7 8 9 4 5 6 1 2 3 0 + - '*' / Clear =)
start() {
    local bus=(env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
    $accessibility || bus=(env -u DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS=disabled:)
    QT_QPA_PLATFORM=wayland ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        "${bus[@]}" "${as_user[@]}" "$calculator" 2>"$work/stderr" &
    calculator_pid=$!
    answers "appearing"
    # Keys typed before the window has the keyboard would go nowhere.
    for _ in $(seq 600); do focused && break; sleep 0.1; done
    focused || fail "the window of process $calculator_pid did not get the keyboard"
    keys -k Tab
    focus=0
}
to() { # to WIDGET: Tab until the display field or the button with that label has the focus
    local i=0 tabs=()
    while [[ ${tab_order[i]} != "$1" ]]; do ((++i)); done
    while ((focus != i)); do tabs+=(-k Tab); focus=$(((focus + 1) % ${#tab_order[@]})); done
    ((${#tabs[@]} == 0)) || keys "${tabs[@]}"
}
press() { to "$1"; keys -k space; }

# answers WHAT: the window's thread answers a call on the accessibility bus.
answers() {
    $accessibility || return 0
    within 60 "an answer from the window $1" "${as_user[@]}" /usr/bin/python3 "$probe" answers \
        "$calculator_pid" >/dev/null
}

# holds N WHAT: the field has N characters, as the accessibility bus tells (without the bus,
# which alone can tell, the test goes on at once).
holds() {
    $accessibility || return 0
    within 70 "the field holding $1 characters after $2" "${as_user[@]}" /usr/bin/python3 \
        "$probe" holds "$calculator_pid" "$1"
}

# What the field holds when a step fails, as the accessibility bus tells.
failure_state() {
    [[ -n $calculator_pid ]] && $accessibility || return 0
    timeout 20 "${as_user[@]}" /usr/bin/python3 "$probe" field "$calculator_pid"
}

# reads FILE MODE WHAT: another client reads exactly the file's text from the clipboard (MODE "")
# or the primary selection (MODE --primary), once the program has put it there.
reads() {
    step "reading ${1##*/}${2:+ as $2} after $3"
    for _ in $(seq 300); do
        timeout 60 "${as_user[@]}" wl-paste $2 -n >"$work/read" 2>/dev/null \
            && cmp -s "$work/read" "$1" && return
        sleep 0.2
    done
    fail "after $3 wl-paste${2:+ $2} reads $(wc -c <"$work/read") characters" \
        "'$(head -c 20 "$work/read")...', not those of ${1##*/}"
}

# offer FILE: wl-copy puts the file on the clipboard, until another client reads it back. Where
# the compositor has no data control protocol (mutter), wl-copy sets the clipboard from a window
# of its own once that window has the keyboard, and each reader's window takes the keyboard a
# moment: so no reader comes before wl-copy has asked for the clipboard, as its protocol log
# tells.
offer() {
    within 5 "emptying the clipboard" "${as_user[@]}" wl-copy --clear
    # Emptied here: the redirection below is made only as the process starts.
    : >"$work/wl-copy.log"
    WAYLAND_DEBUG=client "${as_user[@]}" wl-copy --foreground <"$1" 2>"$work/wl-copy.log" &
    pids+=($!)
    step "wl-copy setting the clipboard to ${1##*/}"
    for _ in $(seq 600); do grep -q 'set_selection(' "$work/wl-copy.log" && break; sleep 0.1; done
    grep -q 'set_selection(' "$work/wl-copy.log" \
        || fail "wl-copy did not set the clipboard: $(tail -n 5 "$work/wl-copy.log")"
    reads "$1" "" "wl-copy of ${1##*/}"
}

# stall MODE: a reader of the clipboard or primary selection that stops reading; its last
# process's id in $stalled once the pipe it no longer reads is full.
stall() {
    rm -f "$work/stalled"
    "${as_user[@]}" bash -c "wl-paste $1 -n 2>'$work/reader' |
        { echo \$BASHPID >'$work/stalled'; exec sleep 3600; }" &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/stalled ]] && break; sleep 0.1; done
    stalled=$(<"$work/stalled")
    pids+=("$stalled")
    timeout 60 /usr/bin/python3 "$probe" stalled "$stalled" \
        || fail "wl-paste${1:+ $1} did not stall on the program's text: $(<"$work/reader")"
}

# offering MODE ARGUMENT...: the test's own source (wayland_source MODE ...) offers a text as the
# clipboard; its process in $served_pid once it does. A bound of a minute, for a hang alone: on a
# loaded machine the source and the compositor may be slow to start.
offering() {
    # Emptied here, not by the redirection below, which the source's process makes only as it
    # starts: meanwhile the file would still say what the source before it said.
    : >"$work/asked"
    "${as_user[@]}" "$source" "$@" >>"$work/asked" 2>"$work/source.log" &
    served_pid=$!
    pids+=("$served_pid")
    for _ in $(seq 600); do grep -qx offered "$work/asked" && break; sleep 0.1; done
    grep -qx offered "$work/asked" || fail "the test's $1 source offered nothing: $(<"$work/source.log")"
}

# squared NUMBER SQUARE WHAT: the number's file from wl-copy pasted, "*", pasted again, "=",
# and the result copied: another client reads the square's file.
squared() {
    offer "$1"
    keys -M ctrl a v -m ctrl
    press '*'
    to display
    keys -M ctrl a v -m ctrl
    press =
    to display
    keys -M ctrl a c -m ctrl
    reads "$2" "" "$3"
}

# serve FILE WAY...: the source offers the file's text, served in those ways (wayland_source
# serve).
serve() { offering serve "$@"; }

# closes WHAT [LINE...]: closing the window ends the program with status 0, and nothing on
# standard error but the lines given.
closes() {
    close_window
    for _ in $(seq 300); do has_ended "$calculator_pid" && break; sleep 0.1; done
    has_ended "$calculator_pid" \
        || fail "the program did not end on closing $1; its threads:" "$(threads_of "$calculator_pid")"
    local status=0
    wait "$calculator_pid" || status=$?
    calculator_pid=
    ((status == 0)) || fail "the program ended with status $status on closing $1"
    # Past the lines Qt's Wayland platform writes about the compositor (qt_platform_lines).
    grep -vxF -f "$here/qt_platform_lines" "$work/stderr" >"$work/own_stderr" || true
    local expected=("${@:2}")
    [[ $(<"$work/own_stderr") == "$(printf '%s\n' "${expected[@]}" | sed '/^$/d')" ]] \
        || fail "the program wrote to standard error by closing $1"
    return 0
}

# drag_source: the test's own drag of the work folder's million (wayland_source drag), once its
# window shows: its standard input on descriptor 4, what it says in the work folder's dragging.
drag_source() {
    mkfifo "$work/drag_input"
    "${as_user[@]}" "$source" drag "$work/million" <"$work/drag_input" >"$work/dragging" \
        2>"$work/source.log" &
    pids+=($!)
    exec 4>"$work/drag_input"
    dragging shown
}

# dragging LINE: waits until the drag's source says the line.
dragging() {
    step "the drag's source saying $1"
    local _
    for _ in $(seq 300); do grep -qx "$1" "$work/dragging" && return; sleep 0.1; done
    fail "the drag's source did not say '$1': $(<"$work/dragging") $(<"$work/source.log")"
}

# drop_lands: the dropped text is asked for, the window answers while its source writes it a
# byte at a time, and then the source writes the rest and the drop ends.
drop_lands() {
    dragging asked
    answers "during a drop that has not come yet"
    echo go >&4
    dragging dropped
    exec 4>&-
}

# stalled_readers: a reader of the clipboard stalls: the window answers, the digit typed over the
# selection reaches another client as the primary selection, and the window closes at once. Then
# a reader of the primary selection stalls, and a copy of the selection reaches another client.
# The field holds a selection, and the work folder a file million, as another client copied it.
stalled_readers() {
    stall ""
    answers "with a reader of the clipboard stalled"
    keys 7 -M ctrl a -m ctrl
    printf 7 >"$work/seven"
    reads "$work/seven" --primary "typing 7 with a reader of the clipboard stalled"
    kill -0 "$stalled" || fail "the stalled reader of the clipboard ended"
    closes "the window with a reader of the clipboard stalled"
    kill -0 "$stalled" || fail "the stalled reader of the clipboard ended before the program"

    start
    offer "$work/million"
    keys -M ctrl v a -m ctrl
    reads "$work/million" --primary "a paste of a million digits and select all"
    stall --primary
    answers "with a reader of the primary selection stalled"
    keys -M ctrl c -m ctrl
    reads "$work/million" "" "a copy with a reader of the primary selection stalled"
    closes "the window with a reader of the primary selection stalled"
    kill -0 "$stalled" || fail "the stalled reader of the primary selection ended before the program"
}

# texts N: the work folder's files million (a million random digits), nines (N nines) and
# square (their square's digits), the session's user's.
texts() {
    python3 - "$work" "$1" <<'PYTHON'
import random, sys
random.seed(1000000)
digits = str(random.randrange(1, 10)) + "".join(random.choices("0123456789", k=999999))
open(f"{sys.argv[1]}/million", "w").write(digits)
n = int(sys.argv[2])
open(f"{sys.argv[1]}/nines", "w").write("9" * n)
# (10^n - 1)^2 = 10^2n - 2 * 10^n + 1
open(f"{sys.argv[1]}/square", "w").write("9" * (n - 1) + "8" + "0" * (n - 1) + "1")
PYTHON
    chown --reference="$work" "$work/million" "$work/nines" "$work/square"
}
