# shellcheck shell=bash
# Shared pieces of the end-to-end tests, sourced by each test script. The caller passes the
# editor, the close helper and the status renderer as $1..$3; the editor may be a command of
# several words ("wine /path/brevandel.exe"). Each test runs under its own X server, in a
# fresh working folder (removed afterwards), with the dummy audio driver, and drives the
# editor through the X server with xdotool (XTEST key events to the focused window).
set -euo pipefail
# shellcheck source=../support/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
useOwnXServer "$@"

read -r -a editor <<<"$1"
# shellcheck disable=SC2034  # used by close_request.sh
closeWindow=$2
renderStatus=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/brevandel-e2e-XXXXXX")
editorPid=""
window=""

cleanup() {
  if [ -n "$editorPid" ] && kill -0 "$editorPid" 2>/dev/null; then kill "$editorPid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export SDL_AUDIODRIVER=dummy  # the disk driver announces itself on stderr

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$window" ] && [ -n "$editorPid" ] && kill -0 "$editorPid" 2>/dev/null; then
    screenshot "$window" "$work/failure.png" && cp "$work/failure.png" "${TMPDIR:-/tmp}/" || true
  fi
  exit 1
}

# makeTone FILE SECONDS: a 16-bit mono WAV of a 440 Hz tone
makeTone() { sox -n -r 8000 -c 1 -b 16 "$1" synth "$2" sine 440 vol 0.3; }

# startEditor ARGS...: starts the editor in the background and waits for its window
startEditor() {
  "${editor[@]}" "$@" >"$work/stdout" 2>"$work/stderr" &
  editorPid=$!
  window=$(findEditorWindow 30 "$editorPid") || fail "no window appeared"
  focusWindow "$window" || fail "window could not be focused"
  sleep 0.5
}

# keys KEY...: one key stroke after the other, with room for the 20 ms passes in between
keys() {
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.15
  done
}

# typeText TEXT: ASCII text, one character per stroke
typeText() {
  xdotool type --delay 120 "$1"
  sleep 0.15
}

# waitExit EXPECTED_CODE: waits for the editor to end and checks its exit code and silence
waitExit() {
  local code=0
  wait "$editorPid" || code=$?
  editorPid=""
  [ "$code" -eq "$1" ] || fail "$(exitInWords "$code"), expected exit $1"
  [ ! -s "$work/stdout" ] || fail "the editor printed: $(cat "$work/stdout")"
  [ ! -s "$work/stderr" ] || fail "the editor printed on stderr: $(cat "$work/stderr")"
}


# quitWithEscape: Esc, then the editor must end with 0 and have printed nothing
quitWithEscape() {
  keys Escape
  waitExit 0
}

# colours FILE X Y W H: the distinct colours (#RRGGBB) in a rectangle of an image
colours() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 -unique-colors txt:- |
    grep -o '#[0-9A-F]\{6\}' | sort -u
}

# inColours FILE X Y W H COLOUR: true when the rectangle holds that colour
inColours() { colours "$1" "$2" "$3" "$4" "$5" | grep -qx "$6"; }
hasColour() { inColours "$@" || fail "$6 missing in $1 at $2,$3 ${4}x$5"; }
lacksColour() { ! inColours "$@" || fail "$6 unexpected in $1 at $2,$3 ${4}x$5"; }

# eventually SECONDS COMMAND...: retries COMMAND every 0.25 s until it succeeds or the time
# is up. The editor takes one key per pass and presents once per pass, so on a loaded machine
# an effect shows a little later; the tests wait for it instead of guessing a delay.
eventually() {
  local tries=$(($1 * 4))
  shift
  local i
  for ((i = 0; i < tries; i++)); do
    if "$@"; then return 0; fi
    sleep 0.25
  done
  return 1
}

# saveAndWait FILE: F2, then waits until the saved file is there (it appears whole)
saveAndWait() {
  rm -f "$1"
  keys F2
  eventually 10 test -f "$1" || fail "F2 wrote no $1"
}

# srtTimes FILE: one line per entry: number start_ms end_ms
srtTimes() {
  tr -d '\r' <"$1" | awk -F' --> ' '
    function ms(t,  a, b) { split(t, a, ":"); split(a[3], b, ","); return ((a[1] * 60 + a[2]) * 60 + b[1]) * 1000 + b[2] }
    /-->/ { n++; print n, ms($1), ms($2) }'
}

# srtEntry FILE N: "start_ms end_ms" of entry N
srtEntry() { srtTimes "$1" | awk -v n="$2" '$1 == n { print $2, $3 }'; }

# srtText FILE N: the text line of entry N
srtText() { tr -d '\r' <"$1" | awk -v n="$2" '/-->/ { k++; if (k == n) { getline; print; exit } }'; }

# statusIs SHOT CHANNEL GLOBAL AUTOSAVE SPEED H M S CS: true when the status band of a
# 1000x400 window in SHOT equals the renderer's drawing of those values, pixel for pixel
statusIs() {
  local shot=$1
  shift
  "$renderStatus" "$work/expected.ppm" 1000 400 "$@" || fail "renderer failed"
  convert "$shot" -crop 1000x16+0+384 +repage "$work/actual.ppm"
  local differ
  differ=$(compare -metric AE "$work/expected.ppm" "$work/actual.ppm" null: 2>&1 || true)
  [ "$differ" = "0" ]
}

# shotStatusIs SHOT VALUES...: takes SHOT afresh, then statusIs
shotStatusIs() { screenshot "$window" "$1" && statusIs "$@"; }

# shotHas / shotLacks SHOT X Y W H COLOUR: takes SHOT afresh, then tests the colour
shotHas() { screenshot "$window" "$1" && inColours "$@"; }
shotLacks() { screenshot "$window" "$1" && ! inColours "$@"; }
