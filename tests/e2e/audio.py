#!/usr/bin/env python3
"""Measures captured sound for the end-to-end tests.

    audio.py FILE FROM_BYTE SECONDS
    audio.py FILE FROM_BYTE SECONDS BASE_FROM_BYTE

FILE is raw signed 16-bit little-endian stereo at 44100 Hz (SDL's disk audio
driver). The first form looks at SECONDS of it from FROM_BYTE and prints

    PERCENT peak=P windows=N

where PERCENT is the share of its 50 ms windows whose RMS is above a quiet
floor (about -50 dBFS) and P the largest absolute sample.

The second form compares the stretch with another one of the same length
from BASE_FROM_BYTE (the same music without the effects, say) and prints

    added=DB clipped=N peak=P base_peak=Q

DB is how many dB the stretch's RMS lies above the base's, N the number of
its samples at full scale (-32768 or 32767), P and Q the peaks of both.
Standard library only.
"""
import array
import math
import sys

RATE = 44100
FRAME = 4  # bytes: two channels of 16 bits
FLOOR = 100.0


def read(path, start, secs):
    start -= start % FRAME
    length = int(secs * RATE) * FRAME
    with open(path, "rb") as f:
        f.seek(start)
        data = f.read(length)
    data = data[: len(data) - len(data) % FRAME]
    samples = array.array("h")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def power(samples):
    return sum(v * v for v in samples) / max(1, len(samples))


def main(argv):
    if len(argv) not in (4, 5):
        raise SystemExit(__doc__)
    path, start, secs = argv[1], int(argv[2]), float(argv[3])
    samples = read(path, start, secs)
    if len(argv) == 5:
        base = read(path, int(argv[4]), secs)
        if not samples or not base or power(base) == 0:
            raise SystemExit("audio.py: nothing to compare (%d and %d samples)" % (len(samples), len(base)))
        added = 10.0 * math.log10(max(power(samples), 1e-9) / power(base))
        clipped = sum(1 for v in samples if v >= 32767 or v <= -32768)
        print("added=%.1f clipped=%d peak=%d base_peak=%d"
              % (added, clipped, max(abs(v) for v in samples), max(abs(v) for v in base)))
        return
    window = RATE // 20 * 2  # 50 ms of both channels
    windows = [samples[i:i + window] for i in range(0, len(samples) - window + 1, window)]
    if not windows:
        print("0 peak=0 windows=0")
        return
    loud = 0
    for w in windows:
        rms = math.sqrt(sum(v * v for v in w) / len(w))
        if rms > FLOOR:
            loud += 1
    peak = max(abs(v) for v in samples) if samples else 0
    print("%d peak=%d windows=%d" % (100 * loud // len(windows), peak, len(windows)))


if __name__ == "__main__":
    main(sys.argv)
