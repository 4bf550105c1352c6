# The packaged editor, unpacked outside the build tree: opens a WAV and an SRT, Enter marks the
# first entry while playing, F2 saves, Esc ends with exit code 0. Run under an X server.
# Usage: installed_editor.sh UNPACKED_BINARY
source "$(dirname "$0")/../e2e/lib.sh" "$1" none none
export LC_ALL=C

makeTone talk.wav 10
# The first text holds Windows-1250 letters ("Prvni cast" with its accents): bytes kept as read.
printf '1\r\n00:00:00,000 --> 00:00:00,000\r\nPrvn\xed \xe8\xe1st\r\n\r\n2\r\n00:00:07,000 --> 00:00:08,000\r\nDruh\xe1\r\n' >talk.srt
startEditor = talk.srt
keys F8
sleep 0.6
keys Return
sleep 0.6
keys Return F8
saveAndWait talk.srt.srt
keys Escape
waitExit 0

read -r _ s1 e1 < <(srtTimes talk.srt.srt | sed -n 1p)
[ "$s1" -gt 0 ] && [ "$e1" -gt "$s1" ] && [ "$e1" -lt 7000 ] || fail "first entry marked $s1-$e1 ms"
# Apart from the marked time line the input comes back byte for byte.
[ "$(sed 2d talk.srt.srt; printf END)" = "$(sed 2d talk.srt; printf END)" ] ||
  fail "saved file differs: $(od -c talk.srt.srt | head -20)"

# A FLAC needs the packaged decoder module (a WAV never loads it): the editor opens it and
# ends with 0, where a module it could not find would end the start with exit 2.
sox talk.wav talk.flac
startEditor talk.flac talk.srt
keys Escape
waitExit 0
echo "packaged editor marked $s1-$e1 ms, saved talk.srt.srt and opened a FLAC"
