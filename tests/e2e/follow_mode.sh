# F7 plays with the list following playback: the cursor moves past finished captions. F9
# replays the current caption from 1 s before its start and shows it in red on the caption
# line; F8 leaves follow mode and blanks the caption line.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 40
printf '1\r\n00:00:00,200 --> 00:00:00,500\r\na\r\n\r\n2\r\n00:00:00,600 --> 00:00:00,900\r\nb\r\n\r\n3\r\n00:00:05,000 --> 00:00:20,000\r\nc\r\n' >talk.srt
startEditor = talk.srt
keys F7
sleep 2
keys F7
typeText "Q"
saveAndWait talk.srt.srt
[ "$(srtText talk.srt.srt 3)" = "cQ" ] || fail "follow mode did not move the cursor to the third entry"
[ "$(srtText talk.srt.srt 1)" = "a" ] || fail "first text changed"
keys F9
# The caption band is y 367..383 of the 1000x400 window; the caption shows from 0:05 on.
eventually 12 shotHas playing.png 0 368 1000 15 "#FC0000" || fail "F9 showed no caption"
keys F8
eventually 5 shotLacks paused.png 0 368 1000 15 "#FC0000" || fail "F8 left the caption"
quitWithEscape
echo "follow mode follows, F9 shows the caption"
