# A 384 kHz recording, where an hour is more bytes than 32 bits hold: 45 minutes of mono,
# one entry at 40:00. F9 plays it from 39:59; a second later F8 pauses and Enter marks the
# paused position, which F2 saves as about 00:40:00 and the status line shows. The WAV's
# data is a hole made by truncate; the editor holds its 2.1 GB of samples in memory.
source "$(dirname "$0")/lib.sh"

rate=384000
dataBytes=$((45 * 60 * rate * 2))
# le32 N: N as four little-endian bytes in printf escapes
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
# shellcheck disable=SC2059  # the escapes are the format
printf "RIFF$(le32 $((36 + dataBytes)))WAVEfmt $(le32 16)\\x01\\x00\\x01\\x00$(le32 "$rate")$(le32 $((rate * 2)))\\x02\\x00\\x10\\x00data$(le32 "$dataBytes")" >hires.wav
truncate -s $((44 + dataBytes)) hires.wav
printf '1000\r\n400\r\n0\r\n0\r\n' >brevandel.ini  # no preview: a quicker start
printf '1\r\n00:40:00,000 --> 00:40:05,000\r\nforty\r\n' >hires.srt

# hms MS: "H M S CS" of a time in milliseconds, for the status renderer
hms() { echo $(($1 / 3600000)) $(($1 / 60000 % 60)) $(($1 / 1000 % 60)) $(($1 % 1000 / 10)); }
within() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }  # LOW <= MS <= HIGH

startEditor hires.wav hires.srt
eventually 120 shotStatusIs shot.png 1 1 0 100 0 0 0 0 || fail "the editor did not get ready"

keys F9
sleep 1
keys F8 Return
saveAndWait hires.srt.srt
read -r start _ < <(srtEntry hires.srt.srt 1)
within "$start" 2399500 2402000 || fail "F9 and Enter marked $start ms ($(sed -n 2p hires.srt.srt)), not about 00:40:00"
grep -q "^00:40:0[0-1],[0-9]\{3\} --> 00:40:05,000"$'\r'"$" hires.srt.srt || fail "F2 wrote $(sed -n 2p hires.srt.srt)"
# shellcheck disable=SC2046  # the four fields
eventually 5 shotStatusIs shot.png 1 1 0 100 $(hms "$start") || fail "the status line does not show $(hms "$start")"
quitWithEscape
echo "45 min at 384 kHz: F9 and Enter marked $start ms"
