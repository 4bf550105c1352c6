# Speed, stream volume, master volume and autosave show in the status line exactly as the
# screen layer draws them; a faster speed makes a mark land later in the recording.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 30
printf 'First line.\r\nSecond line.\r\n' >talk.txt
startEditor = talk.txt
eventually 10 shotStatusIs start.png 1.0 1.0 0 100 0 0 0 0 || fail "first status line"
keys F6 F6 Next ctrl+Next ctrl+Next F1
eventually 10 shotStatusIs changed.png 0.9 0.8 1 120 0 0 0 0 || fail "status after the changes"
keys Prior Prior ctrl+Prior F5 F1
eventually 10 shotStatusIs back.png 1.0 0.9 0 110 0 0 0 0 || fail "status after the changes back"
# 200 %: two seconds of listening reach at least three seconds of the recording.
keys F6 F6 F6 F6 F6 F6 F6 F6 F6
keys F8
sleep 2
keys Return F8
saveAndWait talk.txt.srt
read -r s1 _ < <(srtEntry talk.txt.srt 1)
[ "$s1" -ge 3000 ] || fail "at 200 % the mark landed at $s1 ms"
quitWithEscape
echo "status line and speed as expected (mark at $s1 ms)"
