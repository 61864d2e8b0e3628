#!/usr/bin/env python3
"""Checks each golden trace (*.jsonl) against the replay trace contract, on its
own terms and against its script (*.txt): the keys and their order, ints
printed as ints and floats as "%.9g" of a single-precision value, one line per
frame from 0, the stop rule, the number of characters, the player's kind, the
set-up drawn from the seed with SplitMix64, the sound names, the stage music
at frame 60, and the survivors matching the alive flags.

    check_trace.py <script-dir>
"""
import gzip
import json
import os
import re
import struct
import sys

KEYS = ["f", "state", "survivors", "forceSum", "c", "arena", "outer", "areas", "sounds"]
SOUNDS = {"fall", "hit", "click", "win", "lose", "warp", "menu", "stage"}
INT_TOKEN = re.compile(r"-?(0|[1-9][0-9]*)")


class Int:
    def __init__(self, text):
        self.text = text


class Float:
    def __init__(self, text):
        self.text = text


def parse(line):
    return json.loads(line, object_pairs_hook=lambda pairs: pairs,
                      parse_int=Int, parse_float=Float)


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def as_int(tok, what):
    if not isinstance(tok, Int) or not INT_TOKEN.fullmatch(tok.text):
        raise AssertionError("%s: not an int: %r" % (what, getattr(tok, "text", tok)))
    return int(tok.text)


def as_float(tok, what):
    if not isinstance(tok, (Int, Float)):
        raise AssertionError("%s: not a number" % what)
    value = single(float(tok.text))
    if "%.9g" % value != tok.text:
        raise AssertionError("%s: %s is not a float printed with %%.9g" % (what, tok.text))
    return value


class SplitMix64:
    """The fake platform's random integer, as the trace contract defines it."""
    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed

    def __call__(self, n):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        z = z ^ (z >> 31)
        return z % (n + 1)


def expected_setup(sc):
    """[kind, x, y, timer, aimX, aimY] per character as the set-up draws them
    (the player's kind from the script, its timer 0 and its aim None)."""
    rnd = SplitMix64(sc["seed"])
    out = []
    for i in range(sc["count"]):
        x = rnd(320) + 160
        y = rnd(240) + 120
        if i == 0:
            out.append([sc["kind"], x, y, 0, None, None])
        else:
            kind = rnd(6)
            timer = rnd(59)
            aim_x = rnd(200) - 100
            aim_y = rnd(200) - 100
            out.append([kind, x, y, timer, aim_x, aim_y])
    return out


def read_script(path):
    sc = {"seed": 1, "stage": 0, "count": 4, "kind": 0, "frames": 1860}
    with open(path) as f:
        for raw in f:
            words = raw.split("#", 1)[0].split()
            if words and words[0] in sc:
                sc[words[0]] = int(words[1])
    return sc


def check(script, trace):
    sc = read_script(script)
    setup = expected_setup(sc)
    opener = gzip.open if trace.endswith(".gz") else open
    with opener(trace, "rt") as f:
        lines = f.read().split("\n")
    if lines[-1] != "":
        raise AssertionError("the trace does not end with a newline")
    lines = lines[:-1]
    stage_music_at = []
    for n, line in enumerate(lines):
        where = "line %d" % (n + 1)
        pairs = parse(line)
        if [k for k, _ in pairs] != KEYS:
            raise AssertionError("%s: keys %s" % (where, [k for k, _ in pairs]))
        d = dict(pairs)
        f = as_int(d["f"], where + " f")
        if f != min(n, 1860):
            raise AssertionError("%s: frame %d" % (where, f))
        state = as_int(d["state"], where + " state")
        last = n == len(lines) - 1
        if state not in (3, 4) or (state == 4 and not last):
            raise AssertionError("%s: state %d" % (where, state))
        survivors = as_int(d["survivors"], where + " survivors")
        force = as_float(d["forceSum"], where + " forceSum")
        chars = d["c"]
        if len(chars) != sc["count"]:
            raise AssertionError("%s: %d characters" % (where, len(chars)))
        alive = 0
        for k, c in enumerate(chars):
            w = "%s c[%d]" % (where, k)
            if len(c) != 13:
                raise AssertionError(w + ": %d fields" % len(c))
            ints = [as_int(t, w) for t in c[:8]]
            floats = [as_float(t, w) for t in c[8:]]
            if not 0 <= ints[0] <= 6 or ints[3] not in (0, 1):
                raise AssertionError(w + ": kind or alive out of range")
            alive += ints[3]
            if n == 0 and not (160 <= ints[1] <= 480 and 120 <= ints[2] <= 360 and ints[3] == 1
                               and ints[5:8] == [0, 0, 0] and floats[0:2] == [0.0, 0.0]
                               and floats[4] == 1.0):
                raise AssertionError(w + ": not as the set-up leaves it")
            if n == 0:
                got = [ints[0], ints[1], ints[2], ints[4], floats[2], floats[3]]
                want = setup[k]
                if k == 0:
                    got[4:] = [None, None]
                if got != want:
                    raise AssertionError("%s: set-up %s, drawn from the seed %s" % (w, got, want))
        if as_int(chars[0][0], where) != sc["kind"]:
            raise AssertionError(where + ": the player's kind is not the script's")
        if survivors != alive:
            raise AssertionError("%s: survivors %d, alive %d" % (where, survivors, alive))
        as_int(d["arena"], where + " arena")
        as_int(d["outer"], where + " outer")
        for a in d["areas"]:
            if len(a) != 5:
                raise AssertionError(where + ": an area without 5 values")
            for t in a:
                as_int(t, where + " area")
        sounds = d["sounds"]
        if any(s not in SOUNDS for s in sounds):
            raise AssertionError("%s: sounds %s" % (where, sounds))
        if n == 0 and (sounds or force != 0.0 or survivors != sc["count"] or state != 3):
            raise AssertionError(where + ": the set-up line")
        stage_music_at += [f] * sounds.count("stage")
    last_state = as_int(dict(parse(lines[-1]))["state"], "last line")
    if last_state != 4 and len(lines) != sc["frames"] + 1:
        raise AssertionError("%d lines for %d frames, and no result" % (len(lines), sc["frames"]))
    reached60 = len(lines) > 60
    if stage_music_at != ([60] if reached60 else []):
        raise AssertionError("stage music played at %s" % stage_music_at)
    return len(lines)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    scripts = sorted(p for p in os.listdir(folder) if p.endswith(".txt"))
    failed = 0
    for name in scripts:
        script = os.path.join(folder, name)
        trace = script[:-4] + ".jsonl"
        if not os.path.exists(trace) and os.path.exists(trace + ".gz"):
            trace += ".gz"
        try:
            n = check(script, trace)
            print("ok   %s (%d lines)" % (name, n))
        except (AssertionError, OSError, ValueError) as e:
            print("FAIL %s: %s" % (name, e))
            failed += 1
    if not scripts:
        print("FAIL: no scripts in " + folder)
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
