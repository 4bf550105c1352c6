# Time nudges, whole-table shifts, typing, Backspace, Ins, Shift+Ins and Del, saved with F2.
source "$(dirname "$0")/lib.sh"

make_tone talk.wav 10
printf '1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n' >talk.srt
start_editor = talk.srt
keys Right Right ctrl+Right Left plus
type_text " abc"
keys BackSpace Down
# Shift is read when the command runs, up to a pass after the key went down: hold it a while.
xdotool keydown Shift_L
keys Insert
sleep 0.2
xdotool keyup Shift_L
type_text "X"
keys Insert Delete ctrl+Left
save_and_wait talk.srt.srt
expected=$(printf '1\r\n00:00:01,200 --> 00:00:02,200\r\nOne ab\r\n\r\n2\r\n00:00:03,100 --> 00:00:04,000\r\nTwoX\r\n\r\n3\r\n00:00:03,100 --> 00:00:04,100\r\nTwo\r\nEND')
actual=$(cat talk.srt.srt; printf END)
[ "$actual" = "$expected" ] || fail "saved file differs: $(od -c talk.srt.srt | head -20)"
keys minus
save_and_wait talk.srt.srt
[ "$(srt_times talk.srt.srt | sed -n 1p)" = "1 1100 2100" ] || fail "minus did not shift"
keys Escape
wait_exit 0
echo "editing keys saved as expected"
