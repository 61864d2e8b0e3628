#!/usr/bin/env python3
"""How much of a stretch of captured sound is sound, for the end-to-end tests.

    audio.py FILE FROM_BYTE SECONDS

FILE is raw signed 16-bit little-endian stereo at 44100 Hz (SDL's disk audio
driver). Looks at SECONDS of it from FROM_BYTE and prints

    PERCENT peak=P windows=N

where PERCENT is the share of its 50 ms windows whose RMS is above a quiet
floor (about -50 dBFS) and P the largest absolute sample. Standard library
only.
"""
import array
import math
import sys

RATE = 44100
FRAME = 4  # bytes: two channels of 16 bits
FLOOR = 100.0


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    path, start, secs = argv[1], int(argv[2]), float(argv[3])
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
