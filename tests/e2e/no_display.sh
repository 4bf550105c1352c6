# Without any display (no DISPLAY, no video driver chosen) the editor ends with exit code 2,
# before looking at its arguments, and prints nothing at all, not even on stderr.
source "$(dirname "$0")/lib.sh"

makeTone talk.wav 3
printf 'Just a line.\r\n' >talk.txt
for arguments in "" "= talk.txt"; do
  read -r -a args <<<"$arguments"
  code=0
  timeout 30 env -u DISPLAY -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "${editor[@]}" "${args[@]}" \
    >out.txt 2>err.txt || code=$?
  [ "$code" -eq 2 ] || fail "'$arguments' without a display: exit $code, expected 2"
  [ ! -s out.txt ] && [ ! -s err.txt ] || fail "'$arguments' without a display printed: $(cat out.txt err.txt)"
done
echo "no display: exit 2, silent"
