# Holding Shift while the audio plays marks the current entry's start on key-down and its end
# on key-up, then moves the cursor on. Holding Shift while paused marks nothing.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 30
printf 'First line.\r\nSecond line.\r\nThird line.\r\n' >talk.txt
startEditor = talk.txt
xdotool keydown Shift_L
sleep 0.4
xdotool keyup Shift_L
sleep 0.2
keys F8
sleep 0.6
xdotool keydown Shift_L
sleep 1.0
xdotool keyup Shift_L
sleep 0.3
keys F8
saveAndWait talk.txt.srt
read -r s1 e1 < <(srtEntry talk.txt.srt 1)
read -r s2 e2 < <(srtEntry talk.txt.srt 2)
# The 1 s hold spans at least 200 ms of the recording: on two busy processors SDL's dummy
# driver was seen to play at half of real time (470 ms for the hold), and an end marked at
# the key-down, or never, gives 0.
[ "$s1" -gt 0 ] && [ "$((e1 - s1))" -ge 200 ] || fail "hold-Shift marks wrong: $s1 $e1"
[ "$s2" -eq 0 ] && [ "$e2" -eq 0 ] || fail "second entry marked: $s2 $e2"
typeText "q"
saveAndWait talk.txt.srt
[ "$(srtText talk.txt.srt 2)" = "Second line.q" ] || fail "cursor did not move on"
quitWithEscape
echo "hold-Shift marked $s1-$e1 ms"
