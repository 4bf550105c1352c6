#!/usr/bin/env python3
# Where monitor_capture_graph places the clicks graph_clicks wrote, against the cycle each was
# written in: prints the differences (ms, and in quanta of the buffer that held the click).
# Usage: graph_clicks_check.py CAPTURE_OUT CLICKS_TXT
import array
import statistics
import sys


def main():
    out, written_path = sys.argv[1:3]
    with open(out + ".times") as times:
        rate = int(times.readline().split()[1])
        blocks = [tuple(int(v) for v in line.split()) for line in times if line.strip()]
    samples = array.array("f")
    with open(out + ".f32", "rb") as raw:
        samples.frombytes(raw.read())
    written = []
    with open(written_path) as text:
        for line in text:
            ns, quantum, delay = (int(v) for v in line.split())
            written.append((ns, quantum, delay))
    placed = []
    block = 0
    for n, value in enumerate(samples):
        if abs(value) < 0.5:
            continue
        while block + 1 < len(blocks) and blocks[block + 1][0] <= n:
            block += 1
        first, played = blocks[block]
        placed.append(played + (n - first) * 1e9 / rate)
    diffs = []
    quanta = []
    for ns, quantum, _ in written:
        if not placed:
            break
        nearest = min(placed, key=lambda p: abs(p - ns))
        if abs(nearest - ns) < 0.5e9:
            diffs.append((nearest - ns) * 1e-6)
            quanta.append((nearest - ns) * 1e-9 * rate / quantum)
    if not diffs:
        print("no click matched (%d written, %d captured)" % (len(written), len(placed)))
        return 1
    print("%d of %d clicks matched: placed late by median %.3f ms, min %.3f, max %.3f; "
          "in quanta median %.3f, min %.3f, max %.3f; stream delay %s frames" %
          (len(diffs), len(written), statistics.median(diffs), min(diffs), max(diffs),
           statistics.median(quanta), min(quanta), max(quanta),
           sorted(set(w[2] for w in written))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
