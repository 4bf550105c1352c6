#!/usr/bin/env bash
# One bad subtitle file given to the real binary, with a good recording. A file that yields
# no entry ends the program with exit 1; a file that loads runs, and F2 must then save
# exactly the entries the load defines (byte for byte where the result is known). Never a
# crash, a hang or a sanitizer report. Usage: bad_subtitles.sh BINARY CASE
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
relyInit "$1"
caseName=$2

dir=$(relyNewDir run)
relySine "$dir/talk.wav" 3
subtitles=""
expected=""         # 1, or runs
savedWanted=""      # for runs: the file F2 must write, byte for byte (empty: any file)

crlf() { printf '%s\r\n' "$@"; }
emptyEntry() {      # the saved form of one imported line: times zero, the text as given
    printf '%d\r\n00:00:00,000 --> 00:00:00,000\r\n' "$1"
}

case "$caseName" in
garbage_srt)
    relyPseudoRandom garbage 65536 >"$dir/talk.srt"
    subtitles=talk.srt
    expected=1 ;;
garbage_txt)
    # The importer takes the garbage line by line; without 0x1A all of it is read.
    relyPseudoRandom garbage 65536 | tr -d '\032' >"$dir/talk.txt"
    subtitles=talk.txt
    expected=runs ;;
long_line_srt | long_line_txt)
    # 100 MB in one line, no line end: the reader keeps 255 bytes and skips the rest.
    ext=${caseName#long_line_}
    head -c 100000000 /dev/zero | tr '\0' 'a' >"$dir/talk.$ext"
    subtitles=talk.$ext
    if [ "$ext" = srt ]; then
        expected=1
    else
        expected=runs
        savedWanted="$relyWork/wanted"
        { emptyEntry 1; head -c 255 /dev/zero | tr '\0' 'a'; printf '\r\n'; } >"$savedWanted"
    fi ;;
nul_srt)
    head -c 4096 /dev/zero >"$dir/talk.srt"
    subtitles=talk.srt
    expected=1 ;;
nul_txt)
    # One line of NUL bytes: a text of 255 NULs, kept and saved as it is.
    head -c 4096 /dev/zero >"$dir/talk.txt"
    subtitles=talk.txt
    expected=runs
    savedWanted="$relyWork/wanted"
    { emptyEntry 1; head -c 255 /dev/zero; printf '\r\n'; } >"$savedWanted" ;;
nul_in_srt)
    # A NUL after the index digits ends the index text; NULs inside a text are text.
    {
        printf '1\0junk\r\n00:00:01,000 --> 00:00:02,000\r\na\0b\r\n\r\n'
        printf '2\r\n00:00:03,000 --> 00:00:04,000\r\n\0\0\0\r\nsecond\0line\r\n'
    } >"$dir/talk.srt"
    subtitles=talk.srt
    expected=runs
    savedWanted="$relyWork/wanted"
    {
        printf '1\r\n00:00:01,000 --> 00:00:02,000\r\na\0b\r\n\r\n'
        printf '2\r\n00:00:03,000 --> 00:00:04,000\r\n\0\0\0\r\nsecond\0line\r\n'
    } >"$savedWanted" ;;
entries_20000)
    # One entry a second keeps every time within the 32-bit byte positions of a 44.1 kHz
    # recording (6 h 45 min), so saving repairs none of them.
    relySrt 20000 1 100 >"$dir/talk.srt"
    subtitles=talk.srt
    expected=runs
    savedWanted="$relyWork/wanted"
    relySrt 16384 1 100 >"$savedWanted" ;;
lines_20000_txt)
    # The importer stops at the table's 16384 slots too.
    seq 20000 | sed 's/^/line /; s/$/\r/' >"$dir/talk.txt"
    subtitles=talk.txt
    expected=runs
    savedWanted="$relyWork/wanted"
    seq 16384 | while read -r i; do
        emptyEntry "$i"; printf 'line %d\r\n' "$i"; [ "$i" -lt 16384 ] && printf '\r\n'
    done >"$savedWanted" ;;
output_is_directory)
    # The save cannot replace a directory: it fails silently and leaves nothing behind.
    relySrt 3 >"$dir/talk.srt"
    mkdir "$dir/talk.srt.srt"
    subtitles=talk.srt
    expected=unsaved ;;
control_keys)
    # Ctrl+Z, Ctrl+J and Ctrl+A type the bytes 26, 10 and 1 into a text. Whatever the save
    # makes of them, a second run must load the saved file whole and save it unchanged.
    relySrt 10 >"$dir/talk.srt"
    subtitles=talk.srt
    expected=roundtrip ;;
entry_across_32bit_position)
    # The recording plays as 16-bit mono, 88200 stream bytes a second at 44.1 kHz, so byte
    # positions pass 2^31 at 6:45:48.18. An entry that starts before and ends after that
    # point is a well-formed entry: saving must keep it as it is.
    printf '1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n2\r\n06:45:47,000 --> 06:45:49,500\r\nacross\r\n' \
        >"$dir/talk.srt"
    relySine "$dir/talk.wav" 3 44100
    subtitles=talk.srt
    expected=runs
    savedWanted="$relyWork/wanted"
    cp "$dir/talk.srt" "$savedWanted" ;;
name_255)
    # The longest name whose output name (the name and ".srt") still fits a file name of
    # 255 bytes: the save must manage its temporary file within that limit too.
    subtitles="$(head -c 247 /dev/zero | tr '\0' 'n').srt"
    relySrt 3 >"$dir/$subtitles"
    expected=runs
    savedWanted="$relyWork/wanted"
    relySrt 3 >"$savedWanted" ;;
bom_srt)
    { printf '\xEF\xBB\xBF'; relySrt 3; } >"$dir/talk.srt"
    subtitles=talk.srt
    expected=1 ;;
cr_only | lf_only)
    # Lone CR or lone LF line ends read like CR LF.
    if [ "$caseName" = cr_only ]; then relySrt 5 | tr -d '\n'; else relySrt 5 | tr -d '\r'; fi \
        >"$dir/talk.srt"
    subtitles=talk.srt
    expected=runs
    savedWanted="$relyWork/wanted"
    relySrt 5 >"$savedWanted" ;;
ctrl_z_srt)
    # A 0x1A byte ends the file: the two entries before it load, what follows is never read.
    { relySrt 2; printf '\r\n\x1A\r\n\r\nthis is not read'; } >"$dir/talk.srt"
    subtitles=talk.srt
    expected=runs
    savedWanted="$relyWork/wanted"
    relySrt 2 >"$savedWanted" ;;
directory)
    mkdir "$dir/talk.srt"
    subtitles=talk.srt
    expected=1 ;;
missing)
    subtitles=nothing-here.srt
    expected=1 ;;
*)
    echo "unknown case $caseName" >&2
    exit 1 ;;
esac

label="subtitles $caseName"
if [ "$expected" = 1 ]; then
    relyRunExpectExit "$label" "$dir" 1 talk.wav "$subtitles"
elif [ "$expected" = roundtrip ]; then
    relyRunExpectWindow "$label" "$dir" "Down Down ctrl+z ctrl+j ctrl+j ctrl+a F2" talk.wav talk.srt
    if [ ! -f "$dir/talk.srt.srt" ]; then
        relyFail "$label: F2 wrote no file"
    else
        relyRunExpectWindow "$label, saved file reloaded" "$dir" F2 talk.wav talk.srt.srt
        if ! cmp -s "$dir/talk.srt.srt" "$dir/talk.srt.srt.srt"; then
            relyFail "$label: the reloaded file saved differently"
            cmp "$dir/talk.srt.srt" "$dir/talk.srt.srt.srt" >&2
        fi
        entries=$(grep -ac -- ' --> ' "$dir/talk.srt.srt.srt")
        [ "$entries" = 10 ] || relyFail "$label: $entries entries after the reload, wanted 10"
    fi
elif [ "$expected" = unsaved ]; then
    relyRunExpectWindow "$label" "$dir" "F2 F2" talk.wav "$subtitles"
    [ -d "$dir/talk.srt.srt" ] || relyFail "$label: the directory was replaced"
    leftover=$(find "$dir" -mindepth 1 -name '*.brevandel-*.tmp')
    [ -z "$leftover" ] || relyFail "$label: the failed save left $leftover"
else
    relyLaunch "$dir" 120 talk.wav "$subtitles"
    if ! relyWindow >/dev/null; then
        relyWait
        relyCheckCode "$label (ended before its window showed)" "$relyExitCode" window "$dir"
    else
        relyKeys F2
        saved="$dir/$subtitles.srt"
        if ! relyWaitForFile "$saved" 60; then
            relyFail "$label: F2 wrote no file"
        elif [ -n "$savedWanted" ] && ! cmp -s "$savedWanted" "$saved"; then
            relyFail "$label: the saved file is not the defined load"
            cmp "$savedWanted" "$saved" >&2
            echo "saved: $(grep -ac -- ' --> ' "$saved") entries," \
                "wanted: $(grep -ac -- ' --> ' "$savedWanted")" >&2
        else
            echo "ok: $label: saved $(grep -ac -- ' --> ' "$saved") entries"
        fi
        relyEscape
        relyCheckCode "$label" "$relyExitCode" 0 "$dir"
    fi
fi
[ -f "$dir/talk.txt" ] && rm -f "$dir/talk.txt"
[ -f "$dir/talk.srt" ] && rm -f "$dir/talk.srt"
relyFinish
