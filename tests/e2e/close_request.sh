# Asking the window to close (WM_DELETE_WINDOW, as a close button does) ends the editor like
# Esc: exit code 0, nothing saved.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 5
printf 'First line.\r\nSecond line.\r\n' >talk.txt
startEditor = talk.txt
keys F1  # autosave on: the close request still saves nothing
"$closeWindow" "$window" || fail "close message not sent"
waitExit 0
[ ! -e talk.txt.srt ] || fail "closing saved a file"
echo "the close request ends the editor"
