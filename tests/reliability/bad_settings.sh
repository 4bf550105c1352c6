#!/usr/bin/env bash
# One bad brevandel.ini in the working directory of the real binary. Nothing in it may stop
# the program: it opens its window at the size the clamps define, still saves on F2 and
# ends with 0 on Esc. Usage: bad_settings.sh BINARY CASE
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
relyInit "$1"
caseName=$2

dir=$(relyNewDir run)
relySine "$dir/talk.wav" 2
relySrt 3 >"$dir/talk.srt"
ini="$dir/brevandel.ini"
wanted=""   # window size WIDTHxHEIGHT

case "$caseName" in
garbage)
    # Lines that are not integers count as 0, and 0 is clamped.
    printf 'wide\r\ntall!\r\n1280 \r\n--1\r\n' >"$ini"
    wanted=700x400 ;;
huge_decimal)
    # Decimals beyond 32 bits are not integers at all, so they count as 0 too.
    printf '99999999999999999999\r\n2147483648\r\n-2147483649\r\n1e999\r\n' >"$ini"
    wanted=700x400 ;;
int_max)
    printf '2147483647\r\n2147483647\r\n2147483647\r\n2147483647\r\n' >"$ini"
    wanted=5000x4000 ;;
int_min)
    printf -- '-2147483648\r\n-2147483648\r\n-2147483648\r\n-2147483648\r\n' >"$ini"
    wanted=700x400 ;;
bit_patterns)
    # Hexadecimal, binary and octal are 32-bit patterns: $FFFFFFFF is -1.
    printf '$FFFFFFFF\r\n0x7FFFFFFF\r\n%%11111111111111111111111111111111\r\n&17777777777\r\n' >"$ini"
    wanted=700x4000 ;;
binary)
    # Pseudo-random bytes without 0x1A, so that every line is read and none is an integer.
    relyPseudoRandom ini 8192 | tr -d '\032' >"$ini"
    wanted=700x400 ;;
nul)
    head -c 4096 /dev/zero >"$ini"
    wanted=700x400 ;;
long_line)
    # Only the first 255 bytes of a line count: 1 MB of digits is not an integer.
    { head -c 1000000 /dev/zero | tr '\0' '7'; printf '\r\n800\r\n64\r\n0\r\n'; } >"$ini"
    wanted=700x800 ;;
ctrl_z)
    # 0x1A ends the file after two lines: only width and height change.
    printf '1280\r\n720\r\n\x1A0\r\n1\r\n' >"$ini"
    wanted=1280x720 ;;
directory)
    mkdir "$ini"
    wanted=1000x400 ;;
*)
    echo "unknown case $caseName" >&2
    exit 1 ;;
esac

label="settings $caseName"
relyLaunch "$dir" 90 talk.wav talk.srt
if ! window=$(relyWindow); then
    relyWait
    relyCheckCode "$label (ended before its window showed)" "$relyExitCode" window "$dir"
    relyFinish
fi
size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: *//p')
if [ "$size" != "$wanted" ]; then
    relyFail "$label: window $size, wanted $wanted"
fi
relyKeys F2
relyWaitForFile "$dir/talk.srt.srt" 20 || relyFail "$label: F2 wrote no file"
relyEscape
relyCheckCode "$label" "$relyExitCode" 0 "$dir"
relyFinish
