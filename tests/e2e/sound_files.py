#!/usr/bin/env python3
"""Odd sound files for the tests of the sound loader.

  sound_files.py lie SRC DST     the MP3 with its Info tag claiming 2^31 frames
  sound_files.py long SRC DST MB its frames (all but the tag's) repeated to MB
  sound_files.py wav DST ENCODING CHANNELS RATE BYTES
                                 a WAV of BYTES bytes of samples (noise) at
                                 RATE Hz; ENCODING is u8, s16, alaw, ima
                                 (IMA ADPCM) or ms (Microsoft ADPCM)
"""
import random
import struct
import sys


def mpeg1_layer3(d):
    info = d.find(b"Info", 0, 200)
    assert d[0] == 0xFF and d[1] & 0xFE == 0xFA and info > 0, "an MPEG-1 layer III file with an Info tag"
    return info


def lie(src, dst):
    d = bytearray(open(src, "rb").read())
    info = mpeg1_layer3(d)
    assert d[info + 7] & 1, "a frame count in the tag"
    d[info + 8:info + 12] = (1 << 31).to_bytes(4, "big")
    open(dst, "wb").write(d)


def long_tune(src, dst, mb):
    d = open(src, "rb").read()
    mpeg1_layer3(d)
    kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320][d[2] >> 4]
    rate = [44100, 48000, 32000][(d[2] >> 2) & 3]
    frames = d[144000 * kbps // rate + ((d[2] >> 1) & 1):]
    open(dst, "wb").write(frames * max(1, int(mb * 2**20) // len(frames)))


MS_COEFFS = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]


def wav(dst, encoding, channels, rate, size):
    rng = random.Random(1)
    extra = b""
    if encoding in ("u8", "s16", "alaw"):
        tag, bits = {"u8": (1, 8), "s16": (1, 16), "alaw": (6, 8)}[encoding]
        align = channels * bits // 8
    elif encoding == "ima":
        tag, bits, align = 0x11, 4, 512 * channels
        per_block = (align - 4 * channels) * 8 // (4 * channels) + 1
        extra = struct.pack("<HH", 2, per_block)
    else:
        tag, bits, align = 2, 4, 512 * channels
        per_block = (align - 7 * channels) * 8 // (4 * channels) + 2
        extra = struct.pack("<HHH", 4 + 4 * len(MS_COEFFS), per_block, len(MS_COEFFS))
        extra += b"".join(struct.pack("<hh", *c) for c in MS_COEFFS)
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra
    size -= size % align
    # One block of noise, its block headers sane, repeated.
    block = bytearray(rng.getrandbits(8) for _ in range(align))
    if encoding == "ima":
        for c in range(channels):
            block[4 * c + 2] = rng.randrange(89)
            block[4 * c + 3] = 0
    elif encoding == "ms":
        for c in range(channels):
            block[c] = rng.randrange(len(MS_COEFFS))
    with open(dst, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + size) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", size))
        chunk = bytes(block) * max(1, (1 << 20) // align)
        left = size
        while left > 0:
            f.write(chunk[:left])
            left -= min(left, len(chunk))


def main(args):
    if len(args) == 3 and args[0] == "lie":
        lie(args[1], args[2])
    elif len(args) == 4 and args[0] == "long":
        long_tune(args[1], args[2], float(args[3]))
    elif len(args) == 6 and args[0] == "wav":
        wav(args[1], args[2], int(args[3]), int(args[4]), int(args[5]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
