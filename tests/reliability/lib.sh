# shellcheck shell=bash
# Shared pieces of the reliability scripts: a private X server, a private working directory,
# runs of the real binary bounded by timeout, and the checks every run must pass (no crash,
# no hang, no sanitizer report). Sourced, never run; it is not a test of its own. Sourcing it
# runs the sourcing script again under its own X server (tests/support/with-xvfb.sh).

set -uo pipefail
# shellcheck source=../support/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
useOwnXServer "$@"

relyBinary=""
relyWork=""
relyProgramPid=""   # pid of the timeout wrapper around the program
relyRunCount=0
relyFailures=0

relyCleanup() {
    if [ -n "$relyProgramPid" ] && kill -0 "$relyProgramPid" 2>/dev/null; then
        kill "$relyProgramPid" 2>/dev/null
        wait "$relyProgramPid" 2>/dev/null
    fi
    if [ -n "$relyWork" ] && [ -d "$relyWork" ]; then
        chmod -R u+rwx "$relyWork" 2>/dev/null
        rm -rf "$relyWork"
    fi
}

relyFail() {
    echo "FAIL: $*" >&2
    relyFailures=$((relyFailures + 1))
}

# relyInit BINARY: a fresh working directory for this script.
relyInit() {
    relyBinary=$(realpath "$1")
    if [ ! -x "$relyBinary" ]; then
        echo "no binary at $relyBinary" >&2
        exit 1
    fi
    relyWork=$(mktemp -d "${TMPDIR:-/tmp}/brevandel-rely.XXXXXX")
    trap relyCleanup EXIT
    trap 'exit 130' INT TERM
    export SDL_AUDIODRIVER=dummy
    export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
}

# relyNewDir NAME: a clean working directory for one run; prints its path.
relyNewDir() {
    local dir="$relyWork/$1"
    mkdir -p "$dir"
    echo "$dir"
}

# relyLaunch DIR SECONDS ARGS...: starts the program in DIR, bounded by SECONDS.
relyLaunch() {
    local dir=$1 seconds=$2
    shift 2
    relyRunCount=$((relyRunCount + 1))
    (cd "$dir" && exec timeout -k 5 "$seconds" "$relyBinary" "$@" \
        >"$dir/.stdout" 2>"$dir/.stderr") &
    relyProgramPid=$!
}

# relyProgramAlive: whether the launched program still runs.
relyProgramAlive() {
    kill -0 "$relyProgramPid" 2>/dev/null
}

# relyWindow: waits (at most 60 s) for the program's visible window; prints its id, or
# fails at once when the program has ended without one.
relyWindow() {
    local id
    id=$(findEditorWindow 60 "$relyProgramPid") || return 1
    focusWindow "$id"
    echo "$id"
}

# relyWaitFirstFrame WINDOW [SECONDS]: waits until start-up has drawn the list, that is until
# the list band below the preview's progress message (lines 40 to 79) holds a lit pixel.
# Keys sent before that wait in the 32-slot queue, which drops the oldest when full.
relyWaitFirstFrame() {
    local window=$1 seconds=${2:-120} i
    for i in $(seq $((seconds * 10))); do
        if [ "$(import -window "$window" -crop 600x40+0+40 +repage -depth 8 gray:- 2>/dev/null |
            tr -d '\0' | head -c 1 | wc -c)" -gt 0 ]; then
            return 0
        fi
        relyProgramAlive || return 1
        sleep 0.1
    done
    return 1
}

# relyKeys KEY...: key strokes through XTEST to the focused window.
relyKeys() {
    xdotool key --delay 30 "$@" 2>/dev/null
}

# relyWait: waits for the program and sets relyExitCode (124 = hang, >= 128 = signal).
# Not to be called in a subshell: only this shell can wait for its own child.
relyExitCode=""
relyWait() {
    wait "$relyProgramPid"
    relyExitCode=$?
    relyProgramPid=""
}

# relyCheckStderr DIR LABEL: a run's stderr must hold no sanitizer report.
relyCheckStderr() {
    local dir=$1 label=$2
    if grep -qE 'ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer' "$dir/.stderr"; then
        relyFail "$label: sanitizer report"
        sed -n 1,60p "$dir/.stderr" >&2
    fi
}

# relyCheckCode LABEL GOT WANTED DIR: compares an exit code, naming crashes and hangs.
relyCheckCode() {
    local label=$1 got=$2 wanted=$3 dir=$4
    relyCheckStderr "$dir" "$label"
    if [ "$got" = "$wanted" ]; then
        echo "ok: $label: exit $got"
        return 0
    fi
    relyFail "$label: $(exitInWords "$got"), wanted exit $wanted"
    sed -n 1,40p "$dir/.stderr" >&2
    return 1
}

# relyRunExpectExit LABEL DIR CODE ARGS...: a run that must end by itself with CODE.
relyRunExpectExit() {
    local label=$1 dir=$2 wanted=$3
    shift 3
    relyLaunch "$dir" 60 "$@"
    relyWait
    relyCheckCode "$label" "$relyExitCode" "$wanted" "$dir"
}

# relyRunExpectWindow LABEL DIR KEYS ARGS...: a run that must reach its window; the
# space-separated KEYS (may be empty) are sent, then Escape must end it with 0.
relyRunExpectWindow() {
    local label=$1 dir=$2 keys=$3
    shift 3
    relyLaunch "$dir" 90 "$@"
    if ! relyWindow >/dev/null; then
        relyWait
        relyCheckCode "$label (ended before its window showed)" "$relyExitCode" window "$dir"
        return 1
    fi
    # shellcheck disable=SC2086
    [ -n "$keys" ] && relyKeys $keys
    relyEscape
    relyCheckCode "$label" "$relyExitCode" 0 "$dir"
}

# relyEscape: Escape, sent again every few seconds in case an early one met no focused
# window; then waits for the program (relyExitCode).
relyEscape() {
    local i
    relyKeys Escape
    for i in $(seq 600); do
        relyProgramAlive || break
        [ $((i % 40)) = 0 ] && relyKeys Escape
        sleep 0.05
    done
    relyWait
}

# relyWaitForFile PATH SECONDS: polls until PATH exists and its size stays put.
relyWaitForFile() {
    local path=$1 seconds=$2 i last=-1 size
    for i in $(seq $((seconds * 10))); do
        if [ -f "$path" ]; then
            size=$(stat -c %s "$path")
            [ "$size" = "$last" ] && return 0
            last=$size
        fi
        sleep 0.1
    done
    [ -f "$path" ]
}

# relyPseudoRandom SEED BYTES: the same pseudo-random bytes for the same seed.
relyPseudoRandom() {
    openssl enc -aes-128-ctr -nosalt -pbkdf2 -pass "pass:$1" </dev/zero 2>/dev/null | head -c "$2"
}

# relySrt COUNT [START_SECONDS STEP_CENTISECONDS]: COUNT well-formed CR LF entries, one
# every STEP, each lasting three quarters of it.
relySrt() {
    awk -v n="$1" -v start="${2:-1}" -v step="${3:-200}" 'BEGIN {
        for (i = 1; i <= n; i++) {
            s = start * 100 + (i - 1) * step; e = s + int(step * 3 / 4)
            printf "%d\r\n%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\r\nline %d\r\n", i,
                int(s / 360000), int(s / 6000) % 60, int(s / 100) % 60, (s % 100) * 10,
                int(e / 360000), int(e / 6000) % 60, int(e / 100) % 60, (e % 100) * 10, i
            if (i < n) printf "\r\n"
        }
    }'
}

# relyWavHeader RATE CHANNELS BITS DATA_BYTES: a 44-byte PCM WAV header that claims
# DATA_BYTES of samples, whatever really follows it.
relyWavHeader() {
    perl -e '($r, $c, $b, $n) = @ARGV; $a = $c * $b / 8;
             print pack("A4VA4A4VvvVVvvA4V", "RIFF", 36 + $n, "WAVE", "fmt ", 16, 1, $c, $r,
                        $r * $a, $a, $b, "data", $n)' "$@"
}

# relySine PATH SECONDS [RATE CHANNELS]: a tone in any format ffmpeg writes by extension.
relySine() {
    ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=${3:-44100}" \
        -t "$2" -ac "${4:-1}" -y "$1"
}

# relyFinish: the script's result.
relyFinish() {
    if [ "$relyFailures" -ne 0 ]; then
        echo "$relyFailures failure(s) in $relyRunCount run(s)" >&2
        exit 1
    fi
    echo "all $relyRunCount run(s) passed"
    exit 0
}
