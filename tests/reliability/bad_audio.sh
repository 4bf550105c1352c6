#!/usr/bin/env bash
# One bad audio file given to the real binary, with a good subtitle file. A file the engine
# cannot open ends the program with exit 2; a legal file, however short, runs, survives the
# playback keys, still saves on F2 and ends with 0 on Esc. Never a crash, a hang or a
# sanitizer report. Usage: bad_audio.sh BINARY CASE
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
relyInit "$1"
caseName=$2

dir=$(relyNewDir run)
relySrt 3 >"$dir/talk.srt"
audio=talk.wav
expected=""
playFirst=0
tmp="$relyWork/media"
mkdir -p "$tmp"

case "$caseName" in
empty)
    : >"$dir/talk.wav"
    expected=2 ;;
wav_header_truncated)
    relySine "$tmp/good.wav" 1
    head -c 30 "$tmp/good.wav" >"$dir/talk.wav"
    expected=2 ;;
wav_data_truncated)
    # The header claims ten seconds, the file holds 500 samples.
    { relyWavHeader 44100 1 16 882000; relyPseudoRandom wav 1000; } >"$dir/talk.wav"
    expected=runs ;;
mp3_truncated)
    relySine "$tmp/good.mp3" 10
    head -c $(($(stat -c %s "$tmp/good.mp3") * 2 / 5)) "$tmp/good.mp3" >"$dir/talk.mp3"
    audio=talk.mp3
    expected=runs ;;
mp3_pseudo_random)
    relyPseudoRandom mp3 200000 >"$dir/talk.mp3"
    audio=talk.mp3
    expected=2 ;;
mp3_urandom)
    # Fresh bytes each run: whatever FFmpeg makes of them, opened or refused, is fine.
    head -c 200000 /dev/urandom >"$dir/talk.mp3"
    audio=talk.mp3
    expected=either ;;
wav_text)
    printf 'This is not a recording.\r\nIt is a text file with a .wav name.\r\n' >"$dir/talk.wav"
    expected=2 ;;
wav_srt_text)
    # A text FFmpeg itself would open, as a subtitle stream: there is still no audio.
    relySrt 3 >"$dir/talk.wav"
    expected=2 ;;
directory)
    mkdir "$dir/talk.wav"
    expected=2 ;;
video_no_audio)
    ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120 -t 1 -an -y "$dir/talk.mkv"
    audio=talk.mkv
    expected=2 ;;
wav_zero_samples)
    relyWavHeader 44100 1 16 0 >"$dir/talk.wav"
    expected=runs ;;
wav_one_sample)
    { relyWavHeader 44100 1 16 2; printf '\x00\x40'; } >"$dir/talk.wav"
    expected=runs ;;
mp3_one_frame)
    relySine "$dir/talk.mp3" 0.01
    audio=talk.mp3
    expected=runs ;;
wav_rate_1)
    { relyWavHeader 1 1 16 20; relyPseudoRandom rate1 20; } >"$dir/talk.wav"
    expected=runs ;;
wav_rate_huge)
    # 134217728 Hz: two bytes per sample make 2^28 bytes per second, whose product with
    # 3600 wraps to 0 in 32 bits. The engine takes it, so the program runs and must never
    # divide by zero.
    { relyWavHeader 134217728 1 16 2000; relyPseudoRandom rateHuge 2000; } >"$dir/talk.wav"
    expected=runs ;;
wav_rate_wraps_hour)
    # At 596383 Hz a stream byte hour wraps in 32 bits to -1009696, less than a second of
    # bytes: playing and seeking show negative hours. Odd numbers, but never a crash.
    relySine "$dir/talk.wav" 8 596383
    playFirst=1
    expected=runs ;;
derived_bad_wav_good_mp3)
    # "=" tries talk.wav first; it cannot be opened, so talk.mp3 is taken.
    printf 'garbage' >"$dir/talk.wav"
    relySine "$dir/talk.mp3" 2
    audio="="
    expected=runs ;;
fifo)
    # Opening a named pipe without a writer would block for ever.
    mkfifo "$dir/talk.wav"
    expected=2 ;;
dev_zero)
    audio=/dev/zero
    expected=2 ;;
engine_unavailable)
    # The audio engine cannot start: no such output driver.
    relySine "$dir/talk.wav" 2
    export SDL_AUDIODRIVER=no-such-driver
    expected=2 ;;
engine_disk_unwritable)
    relySine "$dir/talk.wav" 2
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$relyWork/no-such-folder/heard.raw"
    expected=2 ;;
derived_none)
    audio="="
    expected=2 ;;
*)
    echo "unknown case $caseName" >&2
    exit 1 ;;
esac

label="audio $caseName"
case "$expected" in
2)
    relyRunExpectExit "$label" "$dir" 2 "$audio" talk.srt ;;
either)
    relyLaunch "$dir" 60 "$audio" talk.srt
    if relyWindow >/dev/null; then relyEscape; else relyWait; fi
    if [ "$relyExitCode" = 2 ]; then
        relyCheckCode "$label (refused)" "$relyExitCode" 2 "$dir"
    else
        relyCheckCode "$label (opened)" "$relyExitCode" 0 "$dir"
    fi ;;
runs)
    relyLaunch "$dir" 90 "$audio" talk.srt
    if ! relyWindow >/dev/null; then
        relyWait
        relyCheckCode "$label (ended before its window showed)" "$relyExitCode" window "$dir"
    else
        # Play, seek past both ends, replay, loop, stop, change speed: the short stream's ends
        # must not upset anything. The keypad gives * and / without Shift, which would mark.
        # Then a save, equal to the loaded file, proves the program still answers.
        if [ "$playFirst" = 1 ]; then
            relyKeys F8
            sleep 1.5
            relyKeys KP_Multiply KP_Multiply KP_Multiply
            sleep 1
            relyKeys F8
            relyProgramAlive || relyFail "$label: the program ended while playing"
        fi
        relyKeys F7 KP_Multiply KP_Multiply KP_Divide KP_Divide F9 Tab Tab F8 F6 F5 F8 F2
        if relyWaitForFile "$dir/talk.srt.srt" 20; then
            cmp -s "$dir/talk.srt" "$dir/talk.srt.srt" ||
                relyFail "$label: the saved file differs from the loaded one"
        else
            relyFail "$label: F2 wrote no file"
        fi
        relyEscape
        relyCheckCode "$label" "$relyExitCode" 0 "$dir"
    fi ;;
esac
relyFinish
