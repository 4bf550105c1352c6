# The loading as the user sees it: a recording that takes seconds to decode (30 minutes of
# codec2 speech coding, slow to decode and decoded on one thread), screenshots taken while it
# loads show the preview's text in white and below it the grey frame of a bar that has begun
# to fill in white; then the first screen of the main loop replaces both. With E2E_SHOTS set
# to a folder, the screenshots are copied there.
source "$(dirname "$0")/lib.sh"

# Two minutes encoded, then copied fifteen times over without decoding.
ffmpeg -nostdin -v error -y -f lavfi -i "anoisesrc=d=120:c=pink:r=8000:a=0.3" -ac 1 \
  -c:a libcodec2 -mode 1300 part.c2 || fail "ffmpeg cannot make codec2 audio"
for _ in $(seq 15); do echo "file 'part.c2'"; done >parts.txt
ffmpeg -nostdin -v error -y -f concat -safe 0 -i parts.txt -c copy long.c2 || fail "ffmpeg concat failed"
printf 'Only line.\r\n' >talk.txt

"${editor[@]}" long.c2 talk.txt >"$work/stdout" 2>"$work/stderr" &
editorPid=$!
window=$(findEditorWindow 30 "$editorPid") || fail "no window appeared"

# The bar's frame at 1000x400 with 16-pixel rows: x 10..989, y 34..49.
barShows() { inColours loading.png 10 34 980 1 "#A8A8A8"; }
statusShows() { [ "$(colours loading.png 0 384 1000 16)" != "#000000" ]; }
shown=""
for ((i = 0; i < 200; i++)); do
  screenshot "$window" loading.png || fail "no screenshot"
  if statusShows; then break; fi
  if barShows && inColours loading.png 12 36 100 12 "#FCFCFC"; then
    shown=yes
    break
  fi
  sleep 0.05
done
[ -n "$shown" ] || fail "the main screen came before the loading bar had begun to fill"
[ -n "${E2E_SHOTS:-}" ] && cp loading.png "$E2E_SHOTS/loading.png"

hasColour loading.png 10 10 600 16 "#FCFCFC"     # the preview's text
[ "$(colours loading.png 10 34 980 1)" = "#A8A8A8" ] || fail "bar's top line not all grey"
[ "$(colours loading.png 10 49 980 1)" = "#A8A8A8" ] || fail "bar's bottom line not all grey"
[ "$(colours loading.png 10 34 1 16)" = "#A8A8A8" ] || fail "bar's left line not all grey"
[ "$(colours loading.png 989 34 1 16)" = "#A8A8A8" ] || fail "bar's right line not all grey"
[ "$(colours loading.png 985 36 2 12)" = "#000000" ] || fail "the bar is full while loading"
[ "$(colours loading.png 0 0 1000 10)" = "#000000" ] || fail "something above the text"
[ "$(colours loading.png 0 50 1000 350)" = "#000000" ] || fail "something below the bar"

eventually 20 shotStatusIs start.png 1.0 1.0 0 100 0 0 0 0 || fail "the main screen did not come"
[ -n "${E2E_SHOTS:-}" ] && cp start.png "$E2E_SHOTS/start.png"
hasColour start.png 0 0 1000 16 "#FCFC00"       # the one entry, the cursor row
lacksColour start.png 0 0 1000 320 "#FCFCFC"    # neither the text nor the bar's fill is left
lacksColour start.png 0 0 1000 320 "#A8A8A8"    # nor the bar's frame
hasColour start.png 0 321 1000 47 "#A8A8A8"     # the waveform band
quitWithEscape
echo "loading text and bar shown, then replaced"
