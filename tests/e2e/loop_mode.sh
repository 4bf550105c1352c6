# Tab loops the current caption with 2 s before and after it: playback never gets far past
# the caption's end; Tab again pauses.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 30
printf '1\r\n00:00:01,000 --> 00:00:01,500\r\na\r\n\r\n2\r\n00:00:08,000 --> 00:00:09,000\r\nb\r\n' >talk.srt
startEditor = talk.srt
keys Tab
sleep 6
keys Tab
# Down and Up go back to the first entry's start phase; Enter marks the paused position.
keys Down Up Return
saveAndWait talk.srt.srt
read -r s1 _ < <(srtEntry talk.srt.srt 1)
# Without the loop playback would be past 6 s; with it, it stays below 1.5 + 2 s plus a pass.
[ "$s1" -le 4000 ] || fail "loop mode let playback run on to $s1 ms"
quitWithEscape
echo "loop mode held playback at $s1 ms"
