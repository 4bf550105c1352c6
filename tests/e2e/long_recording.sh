# A recording past 2^31 bytes of the decoded stream: 3 h 20 min at 96 kHz mono, whose 2^31st
# byte is heard at 3:06:24.81. F9, Enter, Tab, Shift+* and F2 work at the true times there and
# the status line shows them. The WAV's data is a hole made by truncate (no disk used); the
# editor holds its 2.3 GB of samples in memory, so ctest runs this test alone. Then the same
# file where the samples cannot be allocated: exit code 2 and nothing printed.
source "$(dirname "$0")/lib.sh"

dataBytes=$((3 * 3600 + 20 * 60))
dataBytes=$((dataBytes * 192000))
# le32 N: N as four little-endian bytes in printf escapes
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
# shellcheck disable=SC2059  # the escapes are the format
printf "RIFF$(le32 $((36 + dataBytes)))WAVEfmt $(le32 16)\\x01\\x00\\x01\\x00$(le32 96000)$(le32 192000)\\x02\\x00\\x10\\x00data$(le32 "$dataBytes")" >long.wav
truncate -s $((44 + dataBytes)) long.wav
printf '1000\r\n400\r\n0\r\n0\r\n' >brevandel.ini  # no preview: a quicker start
printf '1\r\n03:08:20,000 --> 03:08:25,000\r\nlate\r\n\r\n2\r\n03:06:20,000 --> 03:06:21,000\r\nacross\r\n' >long.srt

# hms MS: "H M S CS" of a time in milliseconds, for the status renderer
hms() { echo $(($1 / 3600000)) $(($1 / 60000 % 60)) $(($1 / 1000 % 60)) $(($1 % 1000 / 10)); }
# within MS LOW HIGH: LOW <= MS <= HIGH
within() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
t() { echo $(((($1 * 60 + $2) * 60 + $3) * 1000 + $4)); }  # H M S MS in ms

started=$(date +%s)
startEditor = long.srt
# The main loop runs once the status line shows (the decode takes a while).
eventually 120 shotStatusIs shot.png 1 1 0 100 0 0 0 0 || fail "the editor did not get ready"
ready=$(($(date +%s) - started))

# F9 plays the first entry from 3:08:19; a second later F8 pauses at about 3:08:20 and
# Enter marks the paused position as the entry's start.
keys F9
sleep 1
keys F8 Return
saveAndWait long.srt.srt
read -r s1 _ < <(srtEntry long.srt.srt 1)
within "$s1" "$(t 3 8 19 500)" "$(t 3 8 22 0)" || fail "F9 and Enter marked $s1 ms, not about 3:08:20"
# shellcheck disable=SC2046  # the four fields
eventually 5 shotStatusIs shot.png 1 1 0 100 $(hms "$s1") || fail "the status line does not show $(hms "$s1")"

# Tab loops the entry: playback runs to 2 s past its end (3:08:27) and jumps back to 2 s
# before its start; after 9 s it is back near the start, not at 3:08:29. Tab again pauses,
# Enter marks where it stands.
keys Tab
sleep 9
keys Tab Down Up Return
saveAndWait long.srt.srt
read -r l1 _ < <(srtEntry long.srt.srt 1)
within "$l1" "$((s1 - 2000))" "$(t 3 8 27 500)" || fail "the loop let playback run to $l1 ms (start $s1)"

# The second entry lies before the 2^31st byte: F9, F8 pause there, Shift+* seeks 10 s to past
# it, Enter marks. Shift+/ back and Shift+* again cross it both ways.
keys Down F9 F8
xdotool keydown Shift_L
sleep 0.2
keys KP_Multiply KP_Divide KP_Multiply
sleep 0.2
xdotool keyup Shift_L
keys Return
saveAndWait long.srt.srt
read -r s2 _ < <(srtEntry long.srt.srt 2)
within "$s2" "$(t 3 6 29 0)" "$(t 3 6 30 500)" || fail "Shift+* from 3:06:19 landed at $s2 ms"
# shellcheck disable=SC2046
eventually 5 shotStatusIs shot.png 1 1 0 100 $(hms "$s2") || fail "the status line does not show $(hms "$s2")"
# The end before the new start is written repaired to the start plus 1 s.
read -r _ e2 < <(srtEntry long.srt.srt 2)
[ "$e2" -eq "$((s2 + 1000))" ] || fail "the second entry was written ending at $e2 ms"
grep -q "^03:06:[0-9][0-9],[0-9]\{3\} --> 03:06:[0-9][0-9],[0-9]\{3\}"$'\r'"$" long.srt.srt ||
  fail "F2 wrote $(sed -n 6p long.srt.srt)"
quitWithEscape
total=$(($(date +%s) - started))

# Samples that do not fit in the memory the process may use end the start-up like a file
# that cannot be opened. A limit on the address space cannot be set under the address
# sanitizer (it reserves its shadow memory at start), so that build skips this part.
if ! grep -q __asan_init "${editor[-1]}"; then
  limit=1500000  # KiB of address space
  # Under the limit a short recording opens as ever, so what fails below is the samples.
  makeTone short.wav 3
  (ulimit -v "$limit" && exec "${editor[@]}" short.wav long.srt) >"$work/stdout" 2>"$work/stderr" &
  editorPid=$!
  window=$(findEditorWindow 30 "$editorPid") || fail "no window under the memory limit"
  focusWindow "$window" || fail "window could not be focused"
  sleep 0.5
  quitWithEscape
  code=0
  (ulimit -v "$limit" && exec timeout 120 "${editor[@]}" = long.srt) >out.txt 2>err.txt || code=$?
  [ "$code" -eq 2 ] || fail "samples that cannot be allocated: $(exitInWords "$code"), expected exit 2"
  [ ! -s out.txt ] && [ ! -s err.txt ] || fail "the editor printed: $(cat out.txt err.txt)"
fi
echo "3 h 20 min at 96 kHz: ready in $ready s, marks at $s1, $l1 and $s2 ms, $total s in all"
