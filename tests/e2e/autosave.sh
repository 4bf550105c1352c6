# With autosave off starting playback writes nothing; after F1 every key that starts playback
# (here F7) saves the table at once, without F2.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 30
printf 'First line.\r\nSecond line.\r\n' >talk.txt
startEditor = talk.txt
keys F7 F7
sleep 0.5
[ ! -e talk.txt.srt ] || fail "saved with autosave off"
keys F1 F7
eventually 10 test -f talk.txt.srt || fail "F7 with autosave on did not save"
[ "$(srtText talk.txt.srt 2)" = "Second line." ] || fail "autosaved content wrong"
keys F7
sleep 0.3
rm talk.txt.srt
quitWithEscape
[ ! -e talk.txt.srt ] || fail "shutdown saved"
echo "autosave saves when playback starts"
