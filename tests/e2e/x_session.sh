# Sourced by the end-to-end test and the start-up benchmark: a private Xvfb, and where the
# calculator's widgets lie in its window.
source "$(dirname "${BASH_SOURCE[0]}")/process_state.sh"

# start_xvfb WORK-DIR [XVFB-OPTION...]: starts Xvfb on a free display, with those options
# besides; sets xvfb_pid, DISPLAY, XDG_RUNTIME_DIR.
start_xvfb() {
    # -noreset: the server would otherwise reset whenever its last client leaves, and a client
    # that connects during the reset fails. -r: no autorepeat. xdotool releases the keys of a
    # combination in the order it pressed them, ctrl before the v of ctrl+v; a server that reads
    # the release of the v more than its repeat delay late, on a loaded machine, types it again,
    # as a key held down after ctrl is let go: a "v" after the text pasted.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -r "${@:2}" \
        3>"$1/display" 2>"$1/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [[ -s $1/display ]] && break; sleep 0.1; done
    [[ -s $1/display ]] || return 1
    export DISPLAY=":$(head -n 1 "$1/display")"
    export XDG_RUNTIME_DIR=$1
}

# stop_xvfb: stops it and waits, or the next Xvfb may lose its socket to this one's exit.
stop_xvfb() {
    if [[ -n ${xvfb_pid:-} ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}

# widget_centre WINDOW LABEL: prints "x y", relative to the window, of the button with that
# label or, for "display", of the display field. The display's row takes about an eighth of the
# height, the six rows of buttons share the rest, the three columns share the width.
widget_centre() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local top=$((HEIGHT * 46 / 346))
    local row=$(((HEIGHT - top) / 6))
    local labels=(7 8 9 4 5 6 1 2 3 0 + - '*' / Clear)
    local i
    case $2 in
    display) echo "$((WIDTH / 2)) $((top / 2))"; return ;;
    =) echo "$((WIDTH / 2)) $((top + 5 * row + row / 2))"; return ;;
    esac
    for i in "${!labels[@]}"; do
        if [[ ${labels[i]} == "$2" ]]; then
            echo "$((WIDTH * (2 * (i % 3) + 1) / 6)) $((top + (i / 3) * row + row / 2))"
            return
        fi
    done
    return 1
}

# close_and_wait CLOSE-WINDOW WINDOW PID: asks the window to close as a window manager does and
# waits up to 30 s for the program, a child of this shell, to end. Sets exit_status to its
# status; returns 1 when it could not ask, 2 when the program is still running, and then says
# what its threads are doing.
close_and_wait() {
    "$1" "$2" || return 1
    local _
    for _ in $(seq 300); do has_ended "$3" && break; sleep 0.1; done
    if ! has_ended "$3"; then
        echo "the program still runs 30 s after its window was asked to close:" >&2
        threads_of "$3" >&2
        return 2
    fi
    exit_status=0
    wait "$3" || exit_status=$?
}
