#!/usr/bin/env python3
"""Measures captured sound for the end-to-end tests.

    audio.py FILE FROM_BYTE SECONDS
    audio.py FILE FROM_BYTE SECONDS BASE_FROM_BYTE
    audio.py clipped FILE FROM_BYTE SECONDS
    audio.py onsets FILE FROM_BYTE SECONDS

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

`clipped` prints "clipped=N peak=P" for the stretch alone.

`onsets` finds the sharp onsets in the stretch (the starts of knocks and
other effects, with the music silent) and asks whether they keep to a fixed
time grid, as starts that wait for the next mixer buffer or frame do. For
every period of 5 to 35 ms (whole samples) it takes the onsets' phases
against that period; the resultant length of those phases is 1 when every
onset lies on the grid and near 0 for onsets at their own moments. It prints

    onsets=N resultant=R period_ms=P

with R the largest resultant length over the periods and P the period that
gives it.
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


def clipped(samples):
    return sum(1 for v in samples if v >= 32767 or v <= -32768)


# Onsets: the sum of both channels, differenced (a knock's attack stands out
# of its own and the others' decaying tails), in blocks of BLOCK samples. A
# block whose energy rises ONSET_RISE times over the mean of the blocks of
# the last few milliseconds, and stands over a floor, holds an onset; its
# sample is the first one there that reaches a quarter of the block's
# largest step. One onset per REFRACTORY blocks.
BLOCK = 32
HISTORY = 8          # blocks: about 6 ms
ONSET_RISE = 8.0     # 9 dB
ONSET_FLOOR = 64.0 ** 2 * BLOCK
REFRACTORY = 3       # blocks: about 2 ms


def onset_frames(samples):
    mono = [samples[i] + samples[i + 1] for i in range(0, len(samples) - 1, 2)]
    diff = [0] + [mono[i] - mono[i - 1] for i in range(1, len(mono))]
    energy = [sum(d * d for d in diff[b:b + BLOCK]) for b in range(0, len(diff) - BLOCK + 1, BLOCK)]
    onsets = []
    last = -REFRACTORY
    for b in range(HISTORY, len(energy)):
        before = sum(energy[b - HISTORY:b]) / HISTORY
        if energy[b] < ONSET_FLOOR or energy[b] < ONSET_RISE * before or b - last < REFRACTORY:
            continue
        last = b
        lo = (b - 1) * BLOCK
        steps = [abs(d) for d in diff[lo:lo + 2 * BLOCK]]
        top = max(steps)
        onsets.append(lo + next(i for i, v in enumerate(steps) if 4 * v >= top))
    return onsets


def grid_resultant(onsets, shortest, longest):
    """The largest resultant length of the onsets' phases over the periods
    from `shortest` to `longest` samples, and that period."""
    best, best_period = 0.0, shortest
    for period in range(shortest, longest + 1):
        c = s = 0.0
        w = 2.0 * math.pi / period
        for n in onsets:
            c += math.cos(w * n)
            s += math.sin(w * n)
        r = math.hypot(c, s) / len(onsets)
        if r > best:
            best, best_period = r, period
    return best, best_period


def main(argv):
    if len(argv) == 5 and argv[1] in ("clipped", "onsets"):
        samples = read(argv[2], int(argv[3]), float(argv[4]))
        if not samples:
            raise SystemExit("audio.py: no sound in the stretch")
        if argv[1] == "clipped":
            print("clipped=%d peak=%d" % (clipped(samples), max(abs(v) for v in samples)))
            return
        onsets = onset_frames(samples)
        if not onsets:
            print("onsets=0 resultant=0.00 period_ms=0.0")
            return
        r, period = grid_resultant(onsets, RATE * 5 // 1000, RATE * 35 // 1000)
        print("onsets=%d resultant=%.2f period_ms=%.1f" % (len(onsets), r, 1000.0 * period / RATE))
        return
    if len(argv) not in (4, 5):
        raise SystemExit(__doc__)
    path, start, secs = argv[1], int(argv[2]), float(argv[3])
    samples = read(path, start, secs)
    if len(argv) == 5:
        base = read(path, int(argv[4]), secs)
        if not samples or not base or power(base) == 0:
            raise SystemExit("audio.py: nothing to compare (%d and %d samples)" % (len(samples), len(base)))
        added = 10.0 * math.log10(max(power(samples), 1e-9) / power(base))
        print("added=%.1f clipped=%d peak=%d base_peak=%d"
              % (added, clipped(samples), max(abs(v) for v in samples), max(abs(v) for v in base)))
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
