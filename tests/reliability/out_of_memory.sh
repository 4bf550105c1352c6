#!/usr/bin/env bash
# A long recording whose samples do not fit in the address space the program may use: under
# `ulimit -v` just above the size of its decoded samples, the start-up ends with exit code 2
# and prints nothing, as for a file that cannot be opened, never by a crash. FLAC and MP3 are
# decoded in parallel threads, each of which may be the one that finds no memory. Under the
# same limit a short recording opens as ever, so what fails is the samples.
# Usage: out_of_memory.sh BINARY flac|mp3
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
relyInit "$1"
format=$2

if grep -q __asan_init "$relyBinary"; then
    # Exit 77 is ctest's skip (SKIP_RETURN_CODE).
    echo "SKIP: the address sanitizer reserves terabytes of shadow address space at start-up," \
        "so the program cannot run under an address-space limit at all"
    exit 77
fi

seconds=6000                                # 100 minutes, 44.1 kHz mono
samplesKib=$((seconds * 44100 * 2 / 1024))  # 516796 KiB of decoded samples
limitKib=$((samplesKib + 64 * 1024))
dir=$(relyNewDir run)
relySrt 3 >"$dir/talk.srt"
case "$format" in
flac)
    ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
        -c:a flac -compression_level 0 -y "$dir/long.flac" ;;
mp3)
    # Ten copies of a 10-minute constant-rate stream without a header frame are one 100-minute
    # stream, made in a tenth of the time of encoding it.
    ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$((seconds / 10))" \
        -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 -y "$relyWork/part.mp3"
    for _ in $(seq 10); do cat "$relyWork/part.mp3"; done >"$dir/long.mp3" ;;
*)
    echo "unknown format $format" >&2
    exit 1 ;;
esac
relySine "$dir/short.wav" 3

# The limit must leave room for the program itself: the short recording runs under it.
relyBinaryUnlimited=$relyBinary
relyBinary=$relyWork/limited.sh
printf '#!/usr/bin/env bash\nulimit -v %d || exit 3\nexec "%s" "$@"\n' "$limitKib" "$relyBinaryUnlimited" \
    >"$relyBinary"
chmod +x "$relyBinary"
relyRunExpectWindow "short WAV under a $limitKib KiB limit" "$dir" "" short.wav talk.srt
relyRunExpectExit "$format of $samplesKib KiB of samples under a $limitKib KiB limit" "$dir" 2 \
    "long.$format" talk.srt
for stream in stdout stderr; do
    [ -s "$dir/.$stream" ] && relyFail "$format under the limit printed on $stream: $(head -c 300 "$dir/.$stream")"
done
relyFinish
