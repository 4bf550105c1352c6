#!/usr/bin/env python3
# One round of the end-to-end mark benchmark (scripts/bench-marks-e2e runs it once per build,
# server and speed, inside a private X server and sound server): records the sink's monitor,
# starts the real editor on a click track, sets the speed, plays, presses Enter pairs and
# holds Shift at random moments through XTest (xdotool), each press stamped on
# CLOCK_MONOTONIC when xdotool has sent it, saves with F2 and compares every saved mark with
# the file time the sink was playing at its press. Prints one line:
#   BUILD SERVER SPEED %: median M ms, mean S ms, worst W ms   (ms of playback, signed: late > 0)
# against the heard time cut to the centiseconds a saved time holds.
# MARKS_GRAPH_CAPTURE names a second recorder (monitor_capture_graph, on PipeWire's graph
# clock) run beside the first; the line then holds the figures against each, the first
# recorder's ("pulse") then the graph's ("graph"), each also with the share of marks in the
# heard centisecond and the mean against the heard time itself ("raw") beside the mean a
# perfect mark, the heard time cut to its centisecond, has there ("perfect"). The mean against
# the cut heard time is, mark by mark, the raw error less the perfect mark's: the mark's error
# relative to a perfect one.
# With SDL_AUDIODRIVER set (it picks the editor's output), SERVER is printed as SERVER/DRIVER.
# Arguments: BUILD SERVER SPEED WORKDIR CAPTURE_TOOL EDITOR...
import array
import math
import os
import random
import signal
import statistics
import subprocess
import sys
import time
import wave

RATE = 44100
INTERVAL = RATE * 12 // 100  # a click every 120 ms of the file: 60 ms apart at 200 %
LEAD = RATE // 2


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def write_clicks(path, seconds):
    count = int(RATE * seconds)
    samples = array.array("h", bytes(2 * count))
    clicks = []
    n = LEAD
    while n < count - RATE // 2:
        samples[n] = 29490  # 0.9 of full scale
        clicks.append(n)
        n += INTERVAL
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())
    return clicks


# The stamp is taken when xdotool has sent the event and ended: --delay 0, since xdotool
# otherwise sleeps 12 ms after each key it sends.
def xdotool(command, key):
    subprocess.run(["xdotool", command, "--delay", "0", key], check=True)
    return now_ns()


def find_window(seconds, editor):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if editor.poll() is not None:
            return None
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Brevandel"],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.05)
    return None


def read_srt(path):
    marks = []
    with open(path, encoding="latin-1") as text:
        for line in text:
            if "-->" in line:
                start, end = (part.strip() for part in line.split("-->"))
                marks.append((to_ms(start), to_ms(end)))
    return marks


def to_ms(stamp):
    hours, minutes, rest = stamp.split(":")
    seconds, millis = rest.split(",")
    return ((int(hours) * 60 + int(minutes)) * 60 + int(seconds)) * 1000 + int(millis)


def find_clicks(samples, threshold, gap):
    found = []
    n = 0
    size = len(samples)
    while n < size:
        if abs(samples[n]) < threshold:
            n += 1
            continue
        stop = min(size, n + gap)
        best = max(range(n, stop), key=lambda m: abs(samples[m]))
        found.append(best)
        n = stop
    return found


def main():
    build, server, speed, work, capture_tool = sys.argv[1:6]
    editor_command = sys.argv[6:]
    speed = int(speed)
    rng = random.Random(os.environ.get("BENCH_SEED", "1") + server + str(speed) + build)
    # The same presses for every output on one server; the row names the output asked for.
    if os.environ.get("SDL_AUDIODRIVER"):
        server = "%s/%s" % (server, os.environ["SDL_AUDIODRIVER"])
    enters = int(os.environ.get("BENCH_ENTER_PAIRS", "12"))
    shifts = int(os.environ.get("BENCH_SHIFT_PAIRS", "8"))
    items = ["enter"] * enters + ["shift"] * shifts
    rng.shuffle(items)

    wav = os.path.join(work, "clicks.wav")
    lines = os.path.join(work, "lines.txt")
    clicks = write_clicks(wav, 70)
    with open(lines, "w", newline="") as text:
        for k in range(len(items) + 2):
            text.write("Line %d.\r\n" % (k + 1))
    srt = lines + ".srt"
    if os.path.exists(srt):
        os.remove(srt)

    recorders = [("pulse", capture_tool)]
    if os.environ.get("MARKS_GRAPH_CAPTURE"):
        recorders.append(("graph", os.environ["MARKS_GRAPH_CAPTURE"]))
    captures = []
    for name, tool in recorders:
        out = os.path.join(work, "monitor-" + name)
        capture = subprocess.Popen([tool, out], stdout=subprocess.PIPE, text=True)
        captures.append((name, out, capture))
        if capture.stdout.readline().strip() != "ready":
            print("%s %s %d %%: the monitor could not be recorded (%s)" % (build, server, speed, name))
            for _, _, started in captures:
                started.kill()
            return 1
    editor = subprocess.Popen(editor_command + [wav, lines], cwd=work,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    presses = []  # (kind, down_ns, up_ns)
    try:
        window = find_window(40, editor)
        if window is None:
            print("%s %s %d %%: no editor window" % (build, server, speed))
            return 1
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
        subprocess.run(["xdotool", "mousemove", "--window", window, "50", "50"])
        # A null sink that was idle takes up to its 2 s block to adopt a new stream.
        time.sleep(3.0)
        steps = (100 - speed) // 10 if speed < 100 else (speed - 100) // 10
        for _ in range(steps):
            xdotool("key", "F5" if speed < 100 else "F6")
            time.sleep(0.1)
        xdotool("key", "F8")
        time.sleep(1.0 + rng.random() * 0.3)
        for kind in items:
            if kind == "enter":
                first = xdotool("keydown", "Return")
                xdotool("keyup", "Return")
                time.sleep(0.2 + rng.random() * 0.5)
                second = xdotool("keydown", "Return")
                xdotool("keyup", "Return")
            else:
                first = xdotool("keydown", "Shift_L")
                time.sleep(0.25 + rng.random() * 0.6)
                second = xdotool("keyup", "Shift_L")
            presses.append((kind, first, second))
            time.sleep(0.15 + rng.random() * 0.4)
        xdotool("key", "F8")
        time.sleep(0.3)
        xdotool("key", "F2")
        deadline = time.time() + 15
        while not os.path.exists(srt) and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(0.3)
        xdotool("key", "Escape")
        try:
            editor.wait(timeout=15)
        except subprocess.TimeoutExpired:
            editor.kill()
    finally:
        if editor.poll() is None:
            editor.kill()
        for _, _, capture in captures:
            capture.send_signal(signal.SIGTERM)
        for _, _, capture in captures:
            capture.wait(timeout=30)

    if not os.path.exists(srt):
        print("%s %s %d %%: F2 saved nothing" % (build, server, speed))
        return 1
    marks = read_srt(srt)

    results = []
    for name, out, _ in captures:
        result = time_marks(out, clicks, presses, marks, speed)
        if isinstance(result, str):
            print("%s %s %d %%: %s (%s)" % (build, server, speed, result, name))
            return 1
        results.append((name, result))
    for name, result in results:
        errors, raw, perfect = result
        prefix = name + ": " if len(results) > 1 else ""
        print("%s%d marks timed: %s" % (prefix, len(errors), " ".join("%.1f" % e for e in errors)))
        print("%sagainst the heard time itself: median %.1f ms, mean %+.1f ms, worst %.1f ms; "
              "a perfect mark cut to its centisecond: mean %+.1f ms" %
              (prefix, statistics.median([abs(e) for e in raw]), statistics.mean(raw),
               max(abs(e) for e in raw), statistics.mean(perfect)))
    if len(results) == 1:
        errors = results[0][1][0]
        magnitude = [abs(e) for e in errors]
        print("%s %s %d %%: median %.1f ms, mean %+.1f ms, worst %.1f ms" %
              (build, server, speed, statistics.median(magnitude), statistics.mean(errors), max(magnitude)))
    else:
        parts = []
        for name, (errors, raw, perfect) in results:
            magnitude = [abs(e) for e in errors]
            inside = sum(1 for e in errors if abs(e) < 1e-6) * 100.0 / len(errors)
            parts.append("%s median %.1f ms, mean %+.1f ms, worst %.1f ms, %.0f %% in the centisecond, "
                         "raw %+.1f ms (perfect %+.1f ms)" %
                         (name, statistics.median(magnitude), statistics.mean(errors), max(magnitude), inside,
                          statistics.mean(raw), statistics.mean(perfect)))
        print("%s %s %d %%: %s" % (build, server, speed, " | ".join(parts)))
    return 0


# Times the saved marks against one recording of the monitor: (errors, raw, perfect), each a
# list in ms of playback: a mark against the heard time cut to its centisecond, against the
# heard time itself, and what a perfect mark (the heard time cut) would give against the heard
# time itself; or a string saying why nothing could be timed.
def time_marks(capture_out, clicks, presses, marks, speed):
    with open(capture_out + ".times") as times:
        rate = int(times.readline().split()[1])
        blocks = [tuple(float(v) for v in line.split()) for line in times if line.strip()]
    samples = array.array("f")
    with open(capture_out + ".f32", "rb") as raw_file:
        samples.frombytes(raw_file.read())
    found = find_clicks(samples, 0.1, rate // 400)
    if len(found) < 3 or not blocks:
        return "%d clicks captured" % len(found)
    # Clicks the server dropped are missing from the capture: number those found by the gaps.
    spacing = INTERVAL / (RATE * speed / 100) * rate
    number = [0]
    for k in range(1, len(found)):
        number.append(number[-1] + max(1, round((found[k] - found[k - 1]) / spacing)))
    file_ms = [clicks[n] * 1000.0 / RATE if n < len(clicks) else None for n in number]

    def frame_at(ns):
        low, high = 0, len(blocks) - 1
        if ns < blocks[0][1]:
            return None
        while low < high:
            middle = (low + high + 1) // 2
            if blocks[middle][1] <= ns:
                low = middle
            else:
                high = middle - 1
        first, played = blocks[low]
        return first + (ns - played) * 1e-9 * rate

    def heard_ms(ns):
        frame = frame_at(ns)
        if frame is None:
            return None
        for k in range(len(found) - 1):
            if found[k] <= frame < found[k + 1] and file_ms[k] is not None and file_ms[k + 1] is not None:
                return file_ms[k] + (frame - found[k]) / (found[k + 1] - found[k]) * (file_ms[k + 1] - file_ms[k])
        return None

    # A saved time holds whole centiseconds, cut toward zero, so the best mark there can be is
    # the heard time cut so: each mark is compared with that, and the raw difference (which
    # the cut alone makes 0 to 10 ms of file time early) is kept beside it, with what the cut
    # alone gives at that heard time.
    errors = []
    raw = []
    perfect = []
    for index, (kind, down, up) in enumerate(presses):
        if index >= len(marks):
            break
        for mark, stamp in zip(marks[index], (down, up)):
            heard = heard_ms(stamp)
            if heard is not None and mark > 0:
                cut = math.floor(heard / 10.0) * 10.0
                errors.append((mark - cut) / (speed / 100.0))
                raw.append((mark - heard) / (speed / 100.0))
                perfect.append((cut - heard) / (speed / 100.0))
    if not errors:
        return "no mark could be timed"
    return errors, raw, perfect


if __name__ == "__main__":
    sys.exit(main())
