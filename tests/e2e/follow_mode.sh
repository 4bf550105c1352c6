# F7 plays with the list following playback: the cursor moves past finished captions. F9
# replays the current caption from 1 s before its start and shows it in red on the caption
# line; F8 leaves follow mode and blanks the caption line.
source "$(dirname "$0")/lib.sh"

make_tone talk.wav 30
printf '1\r\n00:00:00,200 --> 00:00:00,500\r\na\r\n\r\n2\r\n00:00:00,600 --> 00:00:00,900\r\nb\r\n\r\n3\r\n00:00:05,000 --> 00:00:09,000\r\nc\r\n' >talk.srt
start_editor = talk.srt
keys F7
sleep 2
keys F7
type_text "Q"
keys F2
sleep 0.3
[ "$(srt_text talk.srt.srt 3)" = "cQ" ] || fail "follow mode did not move the cursor to the third entry"
[ "$(srt_text talk.srt.srt 1)" = "a" ] || fail "first text changed"
keys F9
sleep 1.8
screenshot playing.png
# caption band: y 367..383 of the 1000x400 window
has_colour playing.png 0 368 1000 15 "#FC0000"
keys F8
screenshot paused.png
lacks_colour paused.png 0 368 1000 15 "#FC0000"
keys Escape
wait_exit 0
echo "follow mode follows, F9 shows the caption"
