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
# 200 %: the mark lands later in the recording than the time from before F8 to after Return,
# which at 100 % it never can (the play itself is 150 ms shorter than that). Measured against
# the clock, not a fixed figure: on a loaded machine SDL's dummy driver plays slower than real
# time (2.7 s reached in 2.4 s seen on two busy processors).
keys F6 F6 F6 F6 F6 F6 F6 F6 F6
began=$(date +%s%N)
keys F8
sleep 2
keys Return
ended=$(date +%s%N)
keys F8
saveAndWait talk.txt.srt
read -r s1 _ < <(srtEntry talk.txt.srt 1)
elapsed=$(( (ended - began) / 1000000 ))
[ "$s1" -gt "$elapsed" ] || fail "at 200 % the mark landed at $s1 ms, $elapsed ms after the play"
quitWithEscape
echo "status line and speed as expected (mark at $s1 ms, $elapsed ms after the play)"
