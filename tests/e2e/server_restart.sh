# The sound server killed under playback and started again, through the real editor on a
# private server with a null sink (PulseAudio; then PipeWire with WirePlumber and
# pipewire-pulse on a session bus of their own, where those are installed): F8, Enter, the
# server killed, Enter, the server back, F8 once, Enter, Enter, F2, Esc. The mark during the
# loss takes the position the status line holds since the loss; after the return one F8
# plays on and the entry marked across a second is a second long; the saved file keeps
# every entry; the editor ends at once with 0. One line of figures per server.
source "$(dirname "$0")/lib.sh"
unset SDL_AUDIODRIVER PULSE_SINK PULSE_SOURCE PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR

if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  echo "SKIP: no pulseaudio and pactl"
  exit 0
fi

serverPids=()
busPid=""
stopServer() {
  local pid
  for pid in "${serverPids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${serverPids[@]}"; do wait "$pid" 2>/dev/null || true; done
  serverPids=()
}
stopAll() {
  stopServer
  if [ -n "$busPid" ]; then
    kill "$busPid" 2>/dev/null || true
    wait "$busPid" 2>/dev/null || true
    busPid=""
  fi
}
trap 'stopAll; cleanup' EXIT

nowMs() { echo $(($(date +%s%N) / 1000000)); }
hms() { echo $(($1 / 3600000)) $(($1 / 60000 % 60)) $(($1 / 1000 % 60)) $(($1 % 1000 / 10)); }

# privateServer NAME: a fresh runtime folder, home and configuration for one server; the
# editor and pactl find it through PULSE_SERVER.
privateServer() {
  local dir="$work/$1"
  mkdir -p "$dir/run" "$dir/home" "$dir/config"
  chmod 700 "$dir/run"
  : >"$dir/daemon.conf"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home" XDG_CONFIG_HOME="$dir/config"
  export PULSE_CONFIG="$dir/daemon.conf" PULSE_CLIENTCONFIG="$dir/client.conf"
  export PULSE_SERVER="unix:$dir/run/pulse/native" PULSE_RUNTIME_PATH="$dir/run/pulse"
  export PULSE_STATE_PATH="$dir/home/state"
  unset DBUS_SESSION_BUS_ADDRESS
  if [ "$1" = pipewire ]; then
    # PipeWire and WirePlumber want a session bus: a private one.
    dbus-daemon --session --nofork --address="unix:path=$dir/run/bus" >"$work/bus.log" 2>&1 &
    busPid=$!
    eventually 10 test -S "$dir/run/bus" || fail "the private session bus did not come up"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus"
  fi
}

# startServer NAME LOG: starts the server and waits until it answers with a sink.
startServer() {
  if [ "$1" = pulseaudio ]; then
    pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
      -L module-null-sink -L module-native-protocol-unix >"$work/$2-pulseaudio.log" 2>&1 &
    serverPids+=($!)
  else
    local program
    for program in pipewire wireplumber pipewire-pulse; do
      "$program" >"$work/$2-$program.log" 2>&1 &
      serverPids+=($!)
    done
  fi
  eventually 20 sinkThere || fail "$1 did not come up ($2)"
}
sinkThere() { pactl list short sinks 2>/dev/null | grep -q .; }

# editorIsClient: the editor has a connection to the server. Its output is open only once its
# stream is there too (editorHasStream): the connection comes first, and a play key before
# the output is back does nothing. Each list is read whole: grep -q leaving early would end
# pactl by SIGPIPE and fail the pipeline.
editorIsClient() {
  local list
  list=$(pactl list clients 2>/dev/null) || return 1
  grep -q "application.process.id = \"$editorPid\"" <<<"$list"
}
# editorHasStream: a playback stream on the server, the editor's (the only client that plays).
editorHasStream() {
  local list
  list=$(pactl list short sink-inputs 2>/dev/null) || return 1
  [ -n "$list" ]
}
# editorApi: the client API of the editor's connection: "pipewire-pulse" through PipeWire's
# PulseAudio server, nothing for PipeWire's own protocol (and for PulseAudio itself).
# awk reads the whole list: leaving early would end pactl by SIGPIPE, and the pipeline's
# failure would end this script without a word.
editorApi() {
  pactl list clients 2>/dev/null | awk -v pid="application.process.id = \"$editorPid\"" '
    /^Client #/ { if (found) done = 1; else api = "" }
    done { next }
    index($0, "client.api = ") { api = $3 }
    index($0, pid) { found = 1 }
    END { if (found) print api }' || true
}

# band SHOT OUT: the status band of a window's picture, as raw pixels.
band() { convert "$1" -crop 1000x16+0+384 +repage "$2"; }
# sameBand A B: the two status bands are identical.
sameBand() { cmp -s "$1" "$2"; }
# movedFrom BAND: a fresh picture's status band differs from BAND.
movedFrom() { screenshot "$window" "$work/now.png" && band "$work/now.png" "$work/now.ppm" && ! sameBand "$1" "$work/now.ppm"; }

# Esc ends the editor within 2 s. Under wine the window's hiding waits up to 2 s more for a
# window manager to withdraw it (wine's X11 driver does; this X server has none), measured at
# 2.0 s of the 2.15 s from Esc to the end; the editor's own part is under 0.1 s.
underWine=no
[[ "${editor[*]}" != *wine* ]] || underWine=yes
escBound=2000
[ "$underWine" = no ] || escBound=4000

failures=()
check() {  # CONDITION_TEXT TEST...
  local what=$1
  shift
  "$@" || failures+=("$what")
}

round() {  # NAME
  local name=$1
  privateServer "$name"
  startServer "$name" first
  sleep 1
  makeTone talk.wav 12
  printf 'One.\r\nTwo.\r\nThree.\r\nFour.\r\n' >talk.txt
  startEditor = talk.txt
  eventually 20 shotStatusIs ready.png 1.0 1.0 0 100 0 0 0 0 || fail "$name: the editor did not get ready"

  keys F8
  sleep 2
  local enter1 killed enter2 back played moved enter3 enter4
  enter1=$(nowMs)
  keys Return
  killed=$(nowMs)
  stopServer
  sleep 1
  # The loss: the status line stops at what was heard then and stays there (it may show the
  # last pass's position until a key draws it again; printed, not checked).
  screenshot "$window" loss1.png && band loss1.png loss1.ppm
  enter2=$(nowMs)
  keys Return
  sleep 0.5
  screenshot "$window" loss2.png && band loss2.png loss2.ppm
  sleep 0.5
  screenshot "$window" loss3.png && band loss3.png loss3.ppm
  check "the status line moved while the server was gone" sameBand loss2.ppm loss3.ppm

  startServer "$name" again
  back=$(nowMs)
  # The editor opens an output again about once a second; the play key waits for that.
  local reopened=yes
  eventually 10 editorIsClient || reopened=no
  [ "$reopened" = no ] || eventually 10 editorHasStream || reopened=no
  sleep 0.1  # the editor takes the output in at its next pass
  [ "$reopened" = yes ] || failures+=("the editor had not come back to the server 10 s after its return")
  # On PipeWire the Linux build comes back through its own PipeWire stream (the Windows build
  # under wine plays through winepulse, so through pipewire-pulse).
  local api=none
  [ "$reopened" = no ] || api=$(editorApi)
  [ "$name" != pipewire ] || [ "$underWine" = yes ] || [ -z "$api" ] ||
    failures+=("the editor came back to PipeWire through ${api}, not natively")
  played=$(nowMs)
  keys F8
  local movedAfter=-1
  local deadline=$((played + 8000))
  while [ "$(nowMs)" -lt "$deadline" ]; do
    if movedFrom loss2.ppm; then
      movedAfter=$(($(nowMs) - back))
      break
    fi
    sleep 0.05
  done
  [ "$movedAfter" -ge 0 ] || failures+=("the position did not move within 8 s of F8 after the return")
  local heardAfterKey=$((movedAfter < 0 ? -1 : back + movedAfter - played))
  # Enter 2 s after the play, and at least half a second after the position moved on.
  local due=$((played + 2000))
  [ "$movedAfter" -lt 0 ] || [ $((back + movedAfter + 500)) -le "$due" ] || due=$((back + movedAfter + 500))
  while [ "$(nowMs)" -lt "$due" ]; do sleep 0.02; done
  enter3=$(nowMs)
  keys Return
  sleep 0.85
  enter4=$(nowMs)
  keys Return
  sleep 0.3
  saveAndWait talk.txt.srt
  local escaped ended code=0
  escaped=$(nowMs)
  xdotool key Escape
  while kill -0 "$editorPid" 2>/dev/null && [ $(($(nowMs) - escaped)) -lt 5000 ]; do sleep 0.02; done
  ended=$(($(nowMs) - escaped))
  if kill -0 "$editorPid" 2>/dev/null; then fail "$name: the editor still ran 5 s after Esc"; fi
  wait "$editorPid" || code=$?
  editorPid=""
  [ "$code" -eq 0 ] || failures+=("$(exitInWords "$code") after Esc, expected exit 0")
  [ "$ended" -le "$escBound" ] || failures+=("the editor took $ended ms to end after Esc")
  [ ! -s "$work/stdout" ] || failures+=("the editor printed: $(head -c 300 "$work/stdout")")
  [ ! -s "$work/stderr" ] || failures+=("the editor printed on stderr: $(head -c 300 "$work/stderr")")

  # Nothing lost: every entry, every text, in order.
  local count
  count=$(srtTimes talk.txt.srt | wc -l)
  [ "$count" -eq 4 ] || failures+=("the saved file has $count entries, not 4")
  [ "$(srtText talk.txt.srt 1)" = "One." ] && [ "$(srtText talk.txt.srt 4)" = "Four." ] ||
    failures+=("the saved texts changed")
  local s1 e1 s2 e2
  read -r s1 e1 < <(srtEntry talk.txt.srt 1)
  read -r s2 e2 < <(srtEntry talk.txt.srt 2)
  # The mark during the loss is what the status line held since the loss (one centisecond
  # either way for the cut), and about where the play was when the server was killed.
  local held=none ms
  for ms in "$e1" $((e1 - 10)) $((e1 + 10)); do
    # shellcheck disable=SC2046
    if [ "$ms" -ge 0 ] && statusIs loss2.png 1.0 1.0 0 100 $(hms "$ms"); then held=$ms; break; fi
  done
  [ "$held" != none ] || failures+=("the mark during the loss, $e1 ms, is not the position the status line held")
  local shownFirst=other
  for ms in "$e1" $((e1 - 10)) $((e1 - 20)) $((e1 - 30)) $((e1 + 10)); do
    # shellcheck disable=SC2046
    if [ "$ms" -ge 0 ] && statusIs loss1.png 1.0 1.0 0 100 $(hms "$ms"); then shownFirst=$ms; break; fi
  done
  local atLoss=$((s1 + killed - enter1))
  local lossOff=$((e1 - atLoss))
  [ "${lossOff#-}" -le 250 ] || failures+=("the mark during the loss, $e1 ms, is $lossOff ms off the play at the kill")
  # Across the second after the return: the time between the two keys, 5 % plus the cut.
  local gap=$((enter4 - enter3)) length=$((e2 - s2))
  local slack=$((gap * 5 / 100 + 10))
  [ "$s2" -gt "$e1" ] || failures+=("the entry after the return starts at $s2 ms, not after the loss at $e1 ms")
  [ "$length" -ge $((gap - slack)) ] && [ "$length" -le $((gap + slack)) ] ||
    failures+=("the entry marked after the return is $length ms long, keys $gap ms apart")
  local rate
  rate=$(awk -v l="$length" -v g="$gap" 'BEGIN { printf "%.3f", (g > 0 ? l / g : 0) }')
  echo "$name: first play heard $movedAfter ms after the server's return, $heardAfterKey ms after the play key" \
    "(the key $((played - back)) ms after the return, output open: $reopened); rate after $rate s per s ($length ms in $gap ms); mark during the loss $e1 ms," \
    "status line at the loss $held ms (before that key $shownFirst ms), play at the kill ~$atLoss ms ($lossOff ms); Esc to end $ended ms"
  stopAll
  if [ ${#failures[@]} -gt 0 ]; then
    local failure
    for failure in "${failures[@]}"; do echo "FAIL: $name: $failure" >&2; done
    exit 1
  fi
}

round pulseaudio
if command -v pipewire >/dev/null && command -v wireplumber >/dev/null && command -v pipewire-pulse >/dev/null &&
  command -v dbus-daemon >/dev/null; then
  round pipewire
else
  echo "pipewire: not installed (pipewire, wireplumber, pipewire-pulse, dbus-daemon), skipped"
fi
