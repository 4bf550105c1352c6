# Every start-up failure ends the editor by itself with its exit code and prints nothing.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 3
printf '1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n' >good.srt
printf '1\r\n00:00:01,000 -> 00:00:02,000\r\nHello\r\n' >bad.srt
printf 'Just a line.\r\n' >script.txt
: >empty.txt
printf 'RIFF\x24\x00\x00\x00WAVEnot audio at all' >noise.wav

# expected code | environment to drop (or -) | arguments
rows=(
  "2|DISPLAY|"
  "2|DISPLAY|talk.wav good.srt"
  "1|-|"
  "1|-|talk.wav"
  "1|-|talk.wav missing.srt"
  "1|-|talk.wav empty.txt"
  "1|-|= empty.txt"
  "1|-|talk.wav bad.srt"
  "2|-|missing.wav good.srt"
  "2|-|noise.wav good.srt"
  "2|-|= script.txt"
  "2|-|== good.srt"
)
for row in "${rows[@]}"; do
  IFS='|' read -r expected drop arguments <<<"$row"
  read -r -a args <<<"$arguments"
  code=0
  if [ "$drop" = "DISPLAY" ]; then
    timeout 30 env -u DISPLAY -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "${editor[@]}" "${args[@]}" \
      >out.txt 2>err.txt || code=$?
  else
    timeout 30 "${editor[@]}" "${args[@]}" >out.txt 2>err.txt || code=$?
  fi
  [ "$code" -eq "$expected" ] || fail "'$arguments' without $drop: exit $code, expected $expected"
  # Silence without a display is checked on its own (no_display.sh).
  if [ "$drop" != "DISPLAY" ]; then
    [ ! -s out.txt ] && [ ! -s err.txt ] || fail "'$arguments' printed: $(cat out.txt err.txt)"
  fi
done
# No run may have saved anything.
[ -z "$(ls ./*.srt.srt ./*.txt.srt 2>/dev/null)" ] || fail "a file was written"
echo "all start-up failures end with their codes"
