# Sourced by the X11 end-to-end tests, after test_steps.sh: another program's copy, offered by
# an xclip of the test's own, and the program's pastes of it waited for. Needs $work.

# offer SELECTION FILE: the file's bytes on the selection (clipboard or primary), served by an
# xclip of the test's own, once it has served them to the test: xclip tells the server that it
# owns the selection only as it starts to wait for requests, and a paste made sooner gets the
# last owner's text, or none. The last offer's xclip is ended first; its running commentary says
# how many requests it has served whole.
source_pid=
offer() {
    if [[ -n $source_pid ]]; then
        kill "$source_pid" 2>/dev/null || true
        wait "$source_pid" 2>/dev/null || true
    fi
    # Emptied here, not by the redirection, which xclip's process makes only as it starts: the
    # commentary of the xclip before it would be read meanwhile.
    : >"$work/source"
    xclip -verbose -selection "$1" <"$2" >/dev/null 2>>"$work/source" &
    source_pid=$!
    local attempt
    for attempt in $(seq 100); do
        if bounded 10 "reading the $1 back" xclip -selection "$1" -o 2>/dev/null \
            | cmp -s - "$2" && (($(served) > 0)); then
            return
        fi
        sleep 0.1
    done
    fail "xclip did not come to serve the $1"
}

served() { # how many requests the last offer's xclip has served whole
    local waits
    waits=$(grep -c 'Waiting for selection request number' "$work/source") || true
    echo $((waits > 0 ? waits - 1 : 0))
}

# pasted WHAT COMMAND...: runs the command (keys or a click) that pastes the last offer, and waits
# until the program has fetched the text whole. Until then nothing else may ask for it, nor take
# the selection over: xclip serves one request at a time and leaves unanswered any that comes
# while it sends a long text in pieces, and the program's fetch, unanswered, pastes nothing.
pasted() {
    local what=$1 before
    shift
    before=$(served)
    bounded 5 "$what" "$@"
    local until=$((SECONDS + 60))
    while (($(served) == before)) && kill -0 "$source_pid" 2>/dev/null && ((SECONDS < until)); do
        sleep 0.1
    done
    (($(served) > before)) || fail "after $what the program did not fetch the offered text" \
        "(xclip served $(served) requests in all, $(kill -0 "$source_pid" 2>/dev/null \
        && echo "and still runs" || echo "and has ended"))"
}
