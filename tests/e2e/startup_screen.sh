# The first screen at 1000x400: list rows (cursor row yellow, others white), the waveform
# strip (grey frame, white quarter line, green peaks), a blank caption line and the status
# line in grey, exactly as the screen layer draws it.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 20
printf 'First line.\r\nSecond line.\r\nThird line.\r\n' >talk.txt
startEditor = talk.txt
eventually 10 shotStatusIs start.png 1.0 1.0 0 100 0 0 0 0 || fail "status line differs"
[ "$(identify -format '%wx%h' start.png)" = "1000x400" ] || fail "window is $(identify -format '%wx%h' start.png)"
hasColour start.png 0 0 1000 16 "#FCFC00"     # cursor row
lacksColour start.png 0 0 1000 16 "#FCFCFC"
hasColour start.png 0 16 1000 32 "#FCFCFC"    # two more rows in white
lacksColour start.png 0 52 1000 266 "#FCFCFC" # nothing below the three rows
hasColour start.png 0 321 1000 47 "#A8A8A8"   # waveform frame
hasColour start.png 0 321 1000 47 "#54FC54"   # peaks of the tone
hasColour start.png 250 322 1 44 "#FCFCFC"    # quarter line
[ "$(colours start.png 0 368 1000 16)" = "#000000" ] || fail "caption line not blank"
quitWithEscape
echo "start-up screen as expected"
