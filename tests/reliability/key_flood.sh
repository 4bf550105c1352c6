#!/usr/bin/env bash
# Ten thousand key strokes, as fast as XTEST takes them, into the real binary while it plays
# in follow mode. The 32-slot key queue drops what the 50 passes a second cannot read; the
# program must not crash, must still save on F2 within seconds afterwards, and must end
# with 0 on Esc. Usage: key_flood.sh BINARY
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
relyInit "$1"

dir=$(relyNewDir run)
relySine "$dir/talk.wav" 120
relySrt 200 >"$dir/talk.srt"

relyLaunch "$dir" 120 talk.wav talk.srt
if ! relyWindow >/dev/null; then
    relyWait
    relyCheckCode "flood (ended before its window showed)" "$relyExitCode" window "$dir"
    relyFinish
fi
relyKeys F7

# 8000 typed characters (letters, digits and blanks, none a command key) from two xdotool
# processes at once, and 2000 cursor moves, time nudges and speed steps from a third.
text=$(relyPseudoRandom flood 200000 | tr -dc 'a-z0-9 ' | head -c 8000)
start=$(date +%s.%N)
xdotool type --delay 0 -- "${text:0:4000}" 2>/dev/null &
typer1=$!
xdotool type --delay 0 -- "${text:4000}" 2>/dev/null &
typer2=$!
xdotool key --delay 0 --repeat 400 Down Up Right Left F6 2>/dev/null
wait "$typer1" "$typer2"
flooded=$(date +%s.%N)
relyProgramAlive || relyFail "flood: the program ended during the flood"

relyKeys F2
if relyWaitForFile "$dir/talk.srt.srt" 15; then
    saved=$(date +%s.%N)
    entries=$(grep -ac -- ' --> ' "$dir/talk.srt.srt")
    [ "$entries" = 200 ] || relyFail "flood: saved $entries entries, wanted 200"
    # Some of the typed text got through to the texts. Counted, not grep -q: a grep that
    # stops at the first match can end tr with SIGPIPE, which pipefail takes for a failure.
    typed=$(tr -d '\r' <"$dir/talk.srt.srt" | grep -acE '^line [0-9]+[a-z0-9 ]+$')
    if [ "${typed:-0}" -eq 0 ]; then
        relyFail "flood: no typed character reached a text"
        # What the texts hold instead, to tell dropped keys from mistyped ones.
        tr -d '\r' <"$dir/talk.srt.srt" | grep -a '^line ' | grep -avxE 'line [0-9]+' | head -n 10 | cat -v >&2
    fi
    awk -v n="${#text}" -v a="$start" -v c="$flooded" -v d="$saved" 'BEGIN {
        printf "flood: %d typed keys and 2000 other keys in %.2f s; F2 saved %.2f s later\n",
            n, c - a, d - c }'
else
    relyFail "flood: F2 wrote no file within 15 s after the flood"
fi
relyEscape
relyCheckCode "flood" "$relyExitCode" 0 "$dir"
relyFinish
