# Czech letters in file names and texts: the window's title, a subtitle file whose name has
# Windows-1250 letters (with its audio derived from that name) loads, F2 saves it beside
# itself as NAME.srt byte for byte, and marks land in that file. The names are Windows-1250
# bytes to the editor; on disk they are spelt as the editor's system spells them
# (BREVANDEL_E2E_NAME_CHARSET: CP1250 for the Linux build, which uses the bytes as they are;
# UTF-8 for the Windows build under wine, whose code page 1250 maps to UTF-8 names).
source "$(dirname "$0")/lib.sh"

charset=${BREVANDEL_E2E_NAME_CHARSET:-CP1250}
onDisk() { printf '%s' "$1" | iconv -f CP1250 -t "$charset"; }

stem=$'titulky \xe8e\x9atina \xf8\xed\xe8n\xed'   # "titulky čeština říční" in Windows-1250
srt=$(onDisk "$stem.srt")
out=$(onDisk "$stem.srt.srt")
makeTone "$(onDisk "$stem.wav")" 20
# The writer's own layout, so a save without changes gives back the very bytes.
printf '1\r\n00:00:01,000 --> 00:00:02,500\r\nDobr\xfd den, \xe8\xed\x9ee\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n\xd8\xedjen \xe8\xed\xf8\r\n' >"$srt"
cp "$srt" expected.srt

startEditor = "$srt"
title=$(xdotool getwindowname "$window")
[ "$title" = "Brevandel (Brevandel authors, 2026, MIT licence)" ] || fail "window title is '$title'"
saveAndWait "$out"
cmp -s "$out" expected.srt || fail "F2 did not write the loaded bytes back: $(od -c "$out" | head -n 5)"
keys F8
sleep 0.8
keys Return
sleep 0.8
keys Return F8
saveAndWait "$out"
read -r s1 e1 < <(srtEntry "$out" 1)
[ "$s1 $e1" != "1000 2500" ] && [ "$e1" -gt "$s1" ] || fail "marks not saved: $s1 $e1"
[ "$(tr -d '\r' <"$out" | sed -n 3p)" = "$(printf 'Dobr\xfd den, \xe8\xed\x9ee')" ] || fail "text bytes changed"
cmp -s "$srt" expected.srt || fail "the input was changed"
[ "$(ls | grep -c 'titulky')" -eq 3 ] || fail "unexpected files: $(ls)"
quitWithEscape
echo "Czech names: loaded, saved beside, marked $s1-$e1 ms"
