# Shared pieces of the end-to-end tests, sourced by each test script. The caller passes the
# editor binary, the close helper and the status renderer as $1..$3. Each test gets a fresh
# working folder (removed afterwards), the dummy audio driver, and the editor
# driven through the X server with xdotool (XTEST key events to the focused window).
set -euo pipefail

BREVANDEL=$1
CLOSE_WINDOW=$2
RENDER_STATUS=$3
WORK=$(mktemp -d "${TMPDIR:-/tmp}/brevandel-e2e-XXXXXX")
APP=""
WID=""

cleanup() {
  if [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null; then kill "$APP" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
export SDL_AUDIODRIVER=dummy  # the disk driver announces itself on stderr

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$WID" ] && [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null; then
    import -window "$WID" "$WORK/failure.png" 2>/dev/null && cp "$WORK/failure.png" "${TMPDIR:-/tmp}/" || true
  fi
  exit 1
}

# make_tone FILE SECONDS: a 16-bit mono WAV of a 440 Hz tone
make_tone() { sox -n -r 8000 -c 1 -b 16 "$1" synth "$2" sine 440 vol 0.3; }

# start_editor ARGS...: starts the editor in the background and waits for its window
start_editor() {
  "$BREVANDEL" "$@" >"$WORK/stdout" 2>"$WORK/stderr" &
  APP=$!
  WID=$(timeout 30 xdotool search --sync --onlyvisible --name '^Brevandel' | head -n 1) ||
    fail "no window appeared"
  [ -n "$WID" ] || fail "no window appeared"
  timeout 10 xdotool windowfocus --sync "$WID" || fail "window could not be focused"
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

# type_text TEXT: ASCII text, one character per stroke
type_text() {
  xdotool type --delay 120 "$1"
  sleep 0.15
}

# wait_exit EXPECTED_CODE: waits for the editor to end and checks its exit code and silence
wait_exit() {
  local code=0
  wait "$APP" || code=$?
  APP=""
  [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
  [ ! -s "$WORK/stdout" ] || fail "the editor printed: $(cat "$WORK/stdout")"
  [ ! -s "$WORK/stderr" ] || fail "the editor printed on stderr: $(cat "$WORK/stderr")"
}


# colours FILE X Y W H: the distinct colours (#RRGGBB) in a rectangle of an image
colours() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 -unique-colors txt:- |
    grep -o '#[0-9A-F]\{6\}' | sort -u
}

# in_colours FILE X Y W H COLOUR: true when the rectangle holds that colour
in_colours() { colours "$1" "$2" "$3" "$4" "$5" | grep -qx "$6"; }
has_colour() { in_colours "$@" || fail "$6 missing in $1 at $2,$3 ${4}x$5"; }
lacks_colour() { ! in_colours "$@" || fail "$6 unexpected in $1 at $2,$3 ${4}x$5"; }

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

# save_and_wait FILE: F2, then waits until the saved file is there (it appears whole)
save_and_wait() {
  rm -f "$1"
  keys F2
  eventually 10 test -f "$1" || fail "F2 wrote no $1"
}

# srt_times FILE: one line per entry: number start_ms end_ms
srt_times() {
  tr -d '\r' <"$1" | awk -F' --> ' '
    function ms(t,  a, b) { split(t, a, ":"); split(a[3], b, ","); return ((a[1] * 60 + a[2]) * 60 + b[1]) * 1000 + b[2] }
    /-->/ { n++; print n, ms($1), ms($2) }'
}

# srt_text FILE N: the text line of entry N
srt_text() { tr -d '\r' <"$1" | awk -v n="$2" '/-->/ { k++; if (k == n) { getline; print; exit } }'; }

# status_is SHOT CHANNEL GLOBAL AUTOSAVE SPEED H M S CS: true when the status band of a
# 1000x400 window in SHOT equals the renderer's drawing of those values, pixel for pixel
status_is() {
  local shot=$1
  shift
  "$RENDER_STATUS" "$WORK/expected.ppm" 1000 400 "$@" || fail "renderer failed"
  convert "$shot" -crop 1000x16+0+384 +repage "$WORK/actual.ppm"
  local differ
  differ=$(compare -metric AE "$WORK/expected.ppm" "$WORK/actual.ppm" null: 2>&1 || true)
  [ "$differ" = "0" ]
}

# shot_status_is SHOT VALUES...: takes SHOT afresh, then status_is
shot_status_is() { import -window "$WID" "$1" && status_is "$@"; }

# shot_has / shot_lacks SHOT X Y W H COLOUR: takes SHOT afresh, then tests the colour
shot_has() { import -window "$WID" "$1" && in_colours "$@"; }
shot_lacks() { import -window "$WID" "$1" && ! in_colours "$@"; }
