# The X server going away under a playing editor ends it at once with exit code 2, the code
# of a start without a window, and it prints nothing; the subtitle file and the last save
# stay as they were.
source "$(dirname "$0")/lib.sh"

# The server with-xvfb.sh started for this script and named in DISPLAY: the Xvfb child of the
# nearest ancestor that has one (with-xvfb.sh runs the server beside the command it runs).
server=""
ancestor=$PPID
while [ -z "$server" ] && [ "${ancestor:-1}" -gt 1 ]; do
  server=$(pgrep -P "$ancestor" -x Xvfb || true)
  ancestor=$(ps -o ppid= -p "$ancestor" | tr -d ' ')
done
if [ -z "$server" ] || [ "$(wc -w <<<"$server")" -ne 1 ]; then
  fail "no Xvfb of this script's own to stop (found '$server')"
fi

makeTone talk.wav 30
printf '1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n' >talk.srt
cp talk.srt input.copy
startEditor = talk.srt
keys Right  # entry 1 starts 0.1 s later: the save differs from the input
saveAndWait talk.srt.srt
[ "$(srtEntry talk.srt.srt 1)" = "1100 2000" ] || fail "the save before the loss is wrong: $(srtEntry talk.srt.srt 1)"
cp talk.srt.srt saved.copy
keys F1 F8  # autosave on, playing: the loss comes while the editor presents every pass
sleep 1

kill "$server"
# Seconds, not the few milliseconds it takes: the machine may be loaded.
ended=""
for ((i = 0; i < 40; i++)); do
  if ! kill -0 "$editorPid" 2>/dev/null; then
    ended=yes
    break
  fi
  sleep 0.05
done
[ -n "$ended" ] || fail "the editor still runs 2 s after its X server was stopped"
window=""  # no screenshots of a window that is gone
waitExit 2

cmp -s talk.srt input.copy || fail "the subtitle file changed"
cmp -s talk.srt.srt saved.copy || fail "the last save changed: $(od -c talk.srt.srt | head -5)"
leftovers=$(find . -name '*.tmp')
[ -z "$leftovers" ] || fail "temporaries left: $leftovers"
echo "a lost display: exit 2 at once, silent, files intact"
