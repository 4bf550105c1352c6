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

# 8000 typed characters: letters, digits and blanks only, none of them a command key.
text=$(relyPseudoRandom flood 20000 | tr -dc 'a-z0-9 ' | head -c 8000)
start=$(date +%s.%N)
xdotool type --delay 0 -- "$text" 2>/dev/null
typed=$(date +%s.%N)
# 2000 more: cursor moves, time nudges and speed steps.
xdotool key --delay 0 --repeat 400 Down Up Right Left F6 2>/dev/null
flooded=$(date +%s.%N)
relyProgramAlive || relyFail "flood: the program ended during the flood"

relyKeys F2
if relyWaitForFile "$dir/talk.srt.srt" 15; then
    saved=$(date +%s.%N)
    entries=$(grep -ac -- ' --> ' "$dir/talk.srt.srt")
    [ "$entries" = 200 ] || relyFail "flood: saved $entries entries, wanted 200"
    awk -v n="${#text}" -v a="$start" -v b="$typed" -v c="$flooded" -v d="$saved" 'BEGIN {
        printf "flood: %d typed keys in %.2f s, 2000 keys in %.2f s; F2 saved %.2f s later\n",
            n, b - a, c - b, d - c }'
else
    relyFail "flood: F2 wrote no file within 15 s after the flood"
fi
relyEscape
relyCheckCode "flood" "$relyExitCode" 0 "$dir"
relyFinish
