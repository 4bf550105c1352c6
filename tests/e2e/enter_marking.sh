# F8 plays, Enter marks a start and then an end and moves the cursor; F2 saves the marks.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 30
printf 'First line.\r\nSecond line.\r\nThird line.\r\n' >talk.txt
startEditor = talk.txt
keys F8
sleep 0.8
keys Return
sleep 0.8
keys Return
sleep 0.5
keys Return
sleep 0.8
keys Return F8
saveAndWait talk.txt.srt
read -r s1 e1 < <(srtEntry talk.txt.srt 1)
read -r s2 e2 < <(srtEntry talk.txt.srt 2)
read -r s3 e3 < <(srtEntry talk.txt.srt 3)
[ "$s1" -gt 0 ] && [ "$e1" -gt "$s1" ] && [ "$s2" -gt "$e1" ] && [ "$e2" -gt "$s2" ] ||
  fail "marks out of order: $s1 $e1 $s2 $e2"
[ "$s3" -eq 0 ] && [ "$e3" -eq 0 ] || fail "third entry marked: $s3 $e3"
# The cursor moved on to the third entry.
typeText "z"
saveAndWait talk.txt.srt
[ "$(srtText talk.txt.srt 3)" = "Third line.z" ] || fail "cursor not on the third entry: $(srtText talk.txt.srt 3)"
[ "$(srtText talk.txt.srt 1)" = "First line." ] || fail "first text changed"
quitWithEscape
echo "Enter marks: $s1-$e1, $s2-$e2 ms"
