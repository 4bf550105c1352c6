# shellcheck shell=bash
# Shell pieces shared by every script that drives the real editor (end-to-end tests,
# reliability tests, soak and start-up bench): a private X server for the whole script, the
# editor's window, screenshots and exit codes in words. Sourced, never run.

supportDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# useOwnXServer ARGS...: runs the calling script again with ARGS under its own Xvfb
# (with-xvfb.sh), unless it already runs under one; returns only in the latter case.
useOwnXServer() {
    [ -n "${BREVANDEL_OWN_X:-}" ] && return 0
    exec bash "$supportDir/with-xvfb.sh" bash "$0" "$@"
}

# findEditorWindow SECONDS PID: waits for the editor's visible window and prints its id;
# fails when the time is up, or at once when PID has ended without showing one.
findEditorWindow() {
    local seconds=$1 pid=$2 id i
    for ((i = 0; i < seconds * 20; i++)); do
        id=$(xdotool search --onlyvisible --name '^Brevandel' 2>/dev/null | head -n1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# focusWindow WINDOW: gives WINDOW the keyboard focus, so XTEST key strokes reach it.
focusWindow() {
    timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null
}

# screenshot WINDOW FILE: the window's picture, in the format FILE's extension names.
screenshot() {
    import -window "$1" "$2" 2>/dev/null
}

# exitInWords CODE: "exit N", or what a timeout's 124 and a signal's 128 + N mean.
exitInWords() {
    if [ "$1" = 124 ]; then
        echo "hang (killed by timeout)"
    elif [ "$1" -ge 128 ] 2>/dev/null; then
        echo "crash (signal $(($1 - 128)))"
    else
        echo "exit $1"
    fi
}
