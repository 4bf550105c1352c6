# Time nudges, whole-table shifts, typing, Backspace, Ins, Shift+Ins and Del, saved with F2.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 10
printf '1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n' >talk.srt
startEditor = talk.srt
keys Right Right ctrl+Right Left plus
typeText " abc"
keys BackSpace Down
# Shift is read when the command runs, up to a pass after the key went down: hold it a while.
xdotool keydown Shift_L
keys Insert
sleep 0.2
xdotool keyup Shift_L
typeText "X"
keys Insert Delete ctrl+Left
saveAndWait talk.srt.srt
expected=$(printf '1\r\n00:00:01,200 --> 00:00:02,200\r\nOne ab\r\n\r\n2\r\n00:00:03,100 --> 00:00:04,000\r\nTwoX\r\n\r\n3\r\n00:00:03,100 --> 00:00:04,100\r\nTwo\r\nEND')
actual=$(cat talk.srt.srt; printf END)
[ "$actual" = "$expected" ] || fail "saved file differs: $(od -c talk.srt.srt | head -20)"
keys minus
saveAndWait talk.srt.srt
[ "$(srtTimes talk.srt.srt | sed -n 1p)" = "1 1100 2100" ] || fail "minus did not shift"
quitWithEscape
echo "editing keys saved as expected"
