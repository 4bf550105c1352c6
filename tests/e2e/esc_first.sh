# Esc as the first key ends the editor with 0 and writes nothing; arguments after the third
# are ignored; keys typed after Esc are dropped, not acted on.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 5
printf 'First line.\r\nSecond line.\r\n' >talk.txt
startEditor = talk.txt 40 extra arguments
xdotool key Escape F2 F2
waitExit 0
[ ! -e talk.txt.srt ] || fail "Esc saved a file"
echo "Esc ends at once without saving"
