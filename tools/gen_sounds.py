#!/usr/bin/python3
"""Synthesizes every sound of Zentrovar into data/.

Run from the repository root:

    /usr/bin/python3 tools/gen_sounds.py            # all files
    /usr/bin/python3 tools/gen_sounds.py warp03 ... # only these (name without extension)

Needs Debian's python3-numpy and lame. The output is reproducible: all noise
comes from a counter-based hash and every melody from a fixed seed, so the same
script writes the same bytes.

Effects are 16-bit mono WAV. Jingles and tunes are MP3 (lame, 44.1 kHz, CBR).
Tunes are rendered as one exact loop: notes, echoes and reverb that run past
the end wrap around to the start, so the last sample flows into the first.
lame writes the encoder delay and padding into its Info tag, and the game
decodes MP3 with libmpg123 itself, which removes them, so the decoded loop is
sample-exact.
"""

import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

SR = 44100
TAU = 2.0 * np.pi
DATA = "data"

MUSIC_PEAK_DB = -4.5    # tunes: peak ceiling ...
MUSIC_RMS_DB = -19.0    # ... and loudness target
MUSIC_LIMIT_DB = 3.0    # most a tune's peaks are limited to reach its loudness

# Effects are levelled against the music: the RMS of an effect's loudest
# 100 ms, in dB above the tunes' RMS. The game plays a mono file on both
# channels, which counts 3 dB over the file. The hit plays up to 150 times a
# second in a crowded match (three copies at once), so it is the quietest;
# the mixer starts each copy at its own moment, so copies add by power, not
# into one louder copy. The jingles stand in for the music and match it over
# their whole length.
EFFECT_LEVEL_DB = {"fall06.wav": 1.0, "metal03.wav": -4.5, "pi77.wav": -4.0, "warp03.mp3": -3.5}
JINGLE_RMS_DB = MUSIC_RMS_DB
MONO_DB = 10.0 * np.log10(2.0)
EFFECT_PEAK_CEIL_DB = -6.0   # no effect peaks above this


def db(x):
    return 10.0 ** (x / 20.0)


# ---------------------------------------------------------------------------
# Noise: splitmix64 over a counter, independent of numpy's generators.

_M64 = (1 << 64) - 1


def noise(n, seed):
    """n samples of white noise in [-1, 1), fixed by seed."""
    with np.errstate(over="ignore"):
        z = np.arange(n, dtype=np.uint64) * np.uint64(0x9E3779B97F4A7C15)
        z += np.uint64((seed * 0xD1B54A32D192ED03 + 0x632BE59BD9B4E019) & _M64)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        z ^= z >> np.uint64(31)
    return (z >> np.uint64(40)).astype(np.float64) / float(1 << 23) - 1.0


class Rng:
    """Small deterministic generator for composition choices (xorshift64*)."""

    def __init__(self, seed):
        self.s = (seed * 2654435761 + 0x9E3779B97F4A7C15) & _M64 or 1

    def random(self):
        s = self.s
        s ^= s >> 12
        s ^= (s << 25) & _M64
        s ^= s >> 27
        self.s = s
        return ((s * 0x2545F4914F6CDD1D) & _M64) / 2.0 ** 64

    def choice(self, items, weights=None):
        if weights is None:
            weights = [1.0] * len(items)
        r = self.random() * sum(weights)
        for item, w in zip(items, weights):
            r -= w
            if r < 0:
                return item
        return items[-1]


# ---------------------------------------------------------------------------
# Spectral helpers (FFT masks). circular=True treats x as one period of a loop.

def spectral(x, gain_fn, circular=True, pad=0):
    n = len(x)
    size = n if circular else n + pad
    spectrum = np.fft.rfft(x, size)
    freqs = np.fft.rfftfreq(size, 1.0 / SR)
    y = np.fft.irfft(spectrum * gain_fn(freqs), size)
    return y if circular else y[:n + pad]


def lowpass_gain(fc, order=2):
    return lambda f: 1.0 / np.sqrt(1.0 + (f / fc) ** (2 * order))


def highpass_gain(fc, order=2):
    return lambda f: 1.0 / np.sqrt(1.0 + (np.maximum(f, 1e-3) / fc) ** (-2 * order))


def band_gain(lo, hi, order=2):
    lp, hp = lowpass_gain(hi, order), highpass_gain(lo, order)
    return lambda f: lp(f) * hp(f)


def filt(x, gain_fn, tail=0.0):
    """Non-circular filtering of a one-shot (with room for a tail)."""
    return spectral(x, gain_fn, circular=False, pad=int(tail * SR))[:len(x)]


# ---------------------------------------------------------------------------
# Oscillators. ph is the phase in cycles, dt the phase increment per sample.

def _blep(t, dt):
    y = np.zeros_like(t)
    m = t < dt
    x = t[m] / dt[m]
    y[m] = x + x - x * x - 1.0
    m = t > 1.0 - dt
    x = (t[m] - 1.0) / dt[m]
    y[m] = x * x + x + x + 1.0
    return y


def saw(ph, dt):
    t = ph % 1.0
    return 2.0 * t - 1.0 - _blep(t, dt)


def pulse(ph, dt, duty):
    t = ph % 1.0
    y = np.where(t < duty, 1.0, -1.0)
    y += _blep(t, dt) - _blep((t - duty) % 1.0, dt)
    return y - (2.0 * duty - 1.0)


def tri(ph):
    return 1.0 - 4.0 * np.abs((ph + 0.25) % 1.0 - 0.5)


def filtered_harmonics(ph, f0, cutoff, res, odd_only):
    """Band-limited saw (or square) through a time-varying 2-pole lowpass,
    built from its harmonics; cutoff is an array in Hz."""
    out = np.zeros_like(ph)
    top = min(0.45 * SR, 4.0 * float(np.max(cutoff)))
    kmax = max(1, int(top / f0))
    for k in range(1, kmax + 1):
        if odd_only and k % 2 == 0:
            continue
        x = k * f0 / cutoff
        g = 1.0 / np.sqrt(1.0 + x ** 4)
        if res:
            g = g * (1.0 + res * np.exp(-((x - 1.0) / 0.3) ** 2))
        out += g * np.sin(TAU * k * ph) / k
    return out * (0.9 if odd_only else 0.6)


def mtof(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


# ---------------------------------------------------------------------------
# Instruments. A note is rendered from an instrument dict; keys and defaults:
#   wave: square, saw, tri, sine, supersaw, fm, organ, flute, fsaw, fsquare,
#         pluck (plucked string), harpsi (harpsichord), mallet (vibraphone bar),
#         vox (sung "ah"), pwm (pulse of moving width)
#   a, d, s, r: envelope (seconds, sustain level); gate: fraction of the note held
#   duty, detune (cents), vib (semitones), vib_rate, vib_delay,
#   pdrop (semitones at onset), ptime, ratio/index/idecay (fm),
#   cut, cut_env, cut_decay, res (filtered waves), cut_rise (a filter that
#   opens over that many seconds instead of closing: brass), bright (pluck;
#   for mallet, how loud its upper partials are), pwm_rate, drive, fifth
#   (power chord), octave (adds the octave below), trem (mallet: depth of the
#   tremolo)

BASE_INST = dict(wave="square", a=0.004, d=0.12, s=0.7, r=0.06, gate=0.9, duty=0.5,
                 detune=0.0, vib=0.0, vib_rate=5.5, vib_delay=0.15, pdrop=0.0,
                 ptime=0.03, ratio=1.0, index=0.0, idecay=0.3, cut=2000.0,
                 cut_env=0.0, cut_decay=0.15, res=0.0, cut_rise=0.0, bright=1.0,
                 pwm_rate=0.7, drive=0.0, fifth=False, octave=0.0, trem=0.0)


def inst(**kw):
    d = dict(BASE_INST)
    d.update(kw)
    return d


def envelope(n_gate, n_total, a, d, s, r):
    t = np.arange(n_total) / SR
    a = max(a, 0.002)
    env = np.where(t < a, t / a, s + (1.0 - s) * np.exp(-(t - a) / max(d, 1e-3)))
    tg = n_gate / SR
    g = env[min(n_gate, n_total - 1)] if n_total else 0.0
    rel = np.clip((t - tg) / max(r, 1e-3), 0.0, 1.0)
    return np.where(t < tg, env, g * (1.0 - rel) ** 2)


# Waves with sharp edges (and anything driven into distortion) are rendered at
# OVERSAMPLE times the rate (a driven edge at twice that) and brought down
# through a steep lowpass, so that the harmonics above half the rate do not
# fold back as inharmonic tones.
OVERSAMPLE = 4
EDGY_WAVES = ("square", "saw", "supersaw", "pwm", "tri")


def decimate(y, factor, n):
    """n samples at SR of y, rendered at factor * SR; nothing above 20 kHz stays."""
    size = -(-n // 256) * 256
    spec = np.fft.rfft(y, size * factor)[:size // 2 + 1]
    x = np.clip((20000.0 - np.fft.rfftfreq(size, 1.0 / SR)) / 4000.0, 0.0, 1.0)  # 1 up to 16 kHz
    spec *= x ** 2 * (3.0 - 2.0 * x)
    return np.fft.irfft(spec, size)[:n] / factor


def render_note(ins, midi, dur, vel, seed=0):
    """A note of dur seconds (before release) as a mono array."""
    n_gate = max(1, int(dur * ins["gate"] * SR))
    n = n_gate + int(ins["r"] * SR) + 1
    w = ins["wave"]
    os_ = 1
    if w in EDGY_WAVES or ins["drive"]:
        # a driven edge grows harmonics well past the oversampled rate: twice as far
        os_ = OVERSAMPLE * (2 if w in EDGY_WAVES and ins["drive"] else 1)
    rate = SR * os_
    m = n * os_
    t = np.arange(m) / rate
    f0 = mtof(midi)
    semis = np.zeros(m)
    if ins["vib"]:
        ramp = np.clip((t - ins["vib_delay"]) / 0.2, 0.0, 1.0)
        semis += ins["vib"] * ramp * np.sin(TAU * ins["vib_rate"] * t)
    if ins["pdrop"]:
        semis += ins["pdrop"] * np.exp(-t / ins["ptime"])
    freq = f0 * 2.0 ** (semis / 12.0)
    dt = freq / rate
    ph = np.concatenate(([0.0], np.cumsum(dt[:-1])))
    top = 0.45 * SR          # no harmonic above this is ever synthesized

    def partial(y, k, g, dec, phase=0.0):
        """adds a harmonic dying away in dec seconds, only as long as it is audible"""
        end = min(m, int(10.0 * dec * rate) + 1)
        y[:end] += g * np.sin(TAU * k * ph[:end] + phase) * np.exp(-t[:end] / dec)

    def voice(ph, dt):
        if w == "square":
            return pulse(ph, dt, ins["duty"])
        if w == "saw":
            return saw(ph, dt)
        if w == "tri":
            return tri(ph)
        if w == "sine":
            return np.sin(TAU * ph)
        if w == "supersaw":
            c = 2.0 ** (ins["detune"] / 1200.0)
            return (saw(ph, dt) + saw(ph * c + 0.31, dt * c) + saw(ph / c + 0.67, dt / c)) / 2.0
        if w == "fm":
            idx = ins["index"] * np.exp(-t / ins["idecay"])
            return np.sin(TAU * ph + idx * np.sin(TAU * ins["ratio"] * ph))
        if w == "organ":
            y = np.zeros(m)
            for k, g in ((1, 1.0), (2, 0.6), (3, 0.35), (4, 0.3), (6, 0.12), (8, 0.1)):
                if k * f0 < top:
                    y += g * np.sin(TAU * k * ph)
            return y / 1.6
        if w == "flute":
            y = np.sin(TAU * ph) + 0.18 * np.sin(TAU * 2 * ph) + 0.06 * np.sin(TAU * 3 * ph)
            breath = filt(noise(m, seed), band_gain(f0 * 1.5, f0 * 6.0))
            return y + 0.5 * breath * np.exp(-t / 0.08) + 0.12 * breath
        if w in ("fsaw", "fsquare"):
            if ins["cut_rise"]:
                cut = ins["cut"] + ins["cut_env"] * (1.0 - np.exp(-t / ins["cut_rise"]))
            else:
                cut = ins["cut"] + ins["cut_env"] * np.exp(-t / ins["cut_decay"])
            return filtered_harmonics(ph, f0, cut, ins["res"], w == "fsquare")
        if w == "pluck":
            # each harmonic dies faster than the one below it, as on a string
            y = np.zeros(m)
            for k in range(1, int(min(40, top / f0)) + 1):
                partial(y, k, 1.0 / k, 1.0 / (1.5 + k * k * 1.2 * f0 / 440.0 / ins["bright"]), 0.3 * k)
            return y * 0.7
        if w == "harpsi":
            # a quill plucking near the end of the string: many harmonics,
            # notched where the plucking point is a node, the high ones short
            y = np.zeros(m)
            for k in range(1, int(min(48, top / f0)) + 1):
                g = abs(np.sin(np.pi * k * 0.13)) / k ** 0.75
                partial(y, k, g, 1.0 / (0.7 + 0.9 * k * f0 / 1000.0), 0.7 * k)
            return y * 0.45
        if w == "mallet":
            # a tuned bar struck with a soft mallet: the fundamental rings, the
            # bar's fourth and tenth partials die quickly; a slow tremolo
            y = np.zeros(m)
            ring = ins["bright"]
            for k, g, dec in ((1.0, 1.0, 1.1), (4.0, 0.3 * ring, 0.16), (10.0, 0.1 * ring, 0.035)):
                if k * f0 < top:
                    partial(y, k, g, dec * (440.0 / f0) ** 0.3)
            y += 0.15 * filt(noise(m, seed), band_gain(f0 * 2.0, f0 * 8.0)) * np.exp(-t / 0.006)
            return y * (1.0 - ins["trem"] * (0.5 - 0.5 * np.cos(TAU * 5.2 * t)))
        if w == "vox":
            # harmonics weighted by the formants of an open "ah", over a source
            # falling 12 dB an octave: on the top notes the formants still
            # carry the vowel and nothing whistles above them
            y = np.zeros(m)
            for k in range(1, int(min(60, 0.3 * SR / f0)) + 1):
                fk = k * f0
                g = (np.exp(-((fk - 750.0) / 220.0) ** 2) + 0.6 * np.exp(-((fk - 1200.0) / 260.0) ** 2)
                     + 0.25 * np.exp(-((fk - 2700.0) / 400.0) ** 2) + 0.3 * (f0 / fk) ** 2)
                g /= 1.0 + (fk / 4500.0) ** 4
                y += g * np.sin(TAU * k * ph)
            return y * 1.2
        if w == "pwm":
            duty = 0.5 + 0.38 * np.sin(TAU * ins["pwm_rate"] * t + 0.7)
            tt = ph % 1.0
            y = np.where(tt < duty, 1.0, -1.0) + _blep(tt, dt) - _blep((tt - duty) % 1.0, dt)
            return y - (2.0 * duty - 1.0)
        raise ValueError(w)

    y = voice(ph, dt)
    if ins["detune"] and w != "supersaw":
        c = 2.0 ** (ins["detune"] / 1200.0)
        y = 0.5 * (y + voice(ph * c + 0.5, dt * c))
    if ins["fifth"]:
        c = 2.0 ** (7 / 12.0)
        y = 0.6 * y + 0.45 * voice(ph * c + 0.25, dt * c)
    if ins["octave"]:
        y = y + ins["octave"] * voice(ph * 0.5 + 0.1, dt * 0.5)
    if ins["drive"]:
        y = np.tanh(ins["drive"] * y) / np.tanh(ins["drive"])
    env = envelope(n_gate, n, ins["a"], ins["d"], ins["s"], ins["r"])
    if os_ > 1:
        y = decimate(y * np.interp(np.arange(m) / os_, np.arange(n), env), os_, n)
        return y * vel
    return y * env * vel


# ---------------------------------------------------------------------------
# Drums: one-shots rendered once per tune, tuned by a few parameters.

def drum(kind, seed, **p):
    def tt(sec):
        return np.arange(int(sec * SR)) / SR

    if kind == "kick":
        t = tt(p.get("len", 0.35))
        f = p.get("f1", 48) + (p.get("f0", 160) - p.get("f1", 48)) * np.exp(-t / p.get("ptime", 0.035))
        ph = np.cumsum(f) / SR
        y = np.sin(TAU * ph) * np.exp(-t / p.get("decay", 0.16))
        # the beater: a click of noise, broad by default, or in a band
        nz = noise(len(t), seed)
        if p.get("click_band"):
            nz = filt(nz, band_gain(*p["click_band"]))
        y += p.get("click", 0.4) * nz * np.exp(-t / p.get("click_decay", 0.003))
        if p.get("drive"):
            y = np.tanh(p["drive"] * y) / np.tanh(p["drive"])
        if p.get("lp"):
            y = filt(y, lowpass_gain(p["lp"], 2))
    elif kind == "snare":
        t = tt(p.get("len", 0.3))
        nz = noise(len(t), seed)
        if p.get("chip"):
            nz = np.repeat(nz[::6], 6)[:len(t)]
        nz = filt(nz, band_gain(p.get("lo", 900), p.get("hi", 9000)))
        y = 0.9 * nz * np.exp(-t / p.get("decay", 0.09))
        tone = np.sin(TAU * p.get("tone", 190) * t) + 0.5 * np.sin(TAU * p.get("tone", 190) * 1.7 * t)
        y += p.get("body", 0.5) * tone * np.exp(-t / p.get("body_decay", 0.045))
    elif kind == "brush":
        # a brush swept over the head: a soft swish that swells and fades
        t = tt(p.get("len", 0.3))
        nz = filt(noise(len(t), seed), band_gain(p.get("lo", 1200), p.get("hi", 8000)))
        y = 0.9 * nz * np.minimum(t / p.get("attack", 0.012), 1.0) * np.exp(-t / p.get("decay", 0.09))
    elif kind == "clap":
        t = tt(0.3)
        nz = filt(noise(len(t), seed), band_gain(900, 3500))
        env = np.exp(-t / 0.12)
        for k in range(3):
            env = env + np.where((t >= k * 0.011) & (t < k * 0.011 + 0.008), 1.0, 0.0) * np.exp(-(t - k * 0.011) / 0.004)
        y = nz * env * 0.8
    elif kind == "hat":
        t = tt(p.get("len", 0.25))
        nz = noise(len(t), seed)
        if p.get("chip"):
            nz = np.repeat(nz[::2], 2)[:len(t)]
        y = filt(nz, highpass_gain(p.get("lo", 7000), 3)) * np.exp(-t / p.get("decay", 0.03))
    elif kind == "shaker":
        t = tt(0.15)
        y = filt(noise(len(t), seed), band_gain(4000, 12000)) * np.minimum(t / 0.02, 1.0) * np.exp(-t / 0.035)
    elif kind == "crash":
        t = tt(1.6)
        nz = filt(noise(len(t), seed), highpass_gain(3500, 2))
        ring = sum(np.sin(TAU * f * t + i) for i, f in enumerate((3150, 4270, 5530, 6910))) / 4.0
        y = (nz + 0.15 * ring) * np.exp(-t / p.get("decay", 0.5))
    elif kind == "tom":
        t = tt(0.4)
        f = p.get("f1", 110) + (p.get("f0", 190) - p.get("f1", 110)) * np.exp(-t / 0.08)
        y = np.sin(TAU * np.cumsum(f) / SR) * np.exp(-t / 0.18)
        y += 0.2 * filt(noise(len(t), seed), band_gain(300, 3000)) * np.exp(-t / 0.02)
    elif kind == "tick":
        t = tt(0.05)
        f = p.get("f", 2600)
        y = np.sin(TAU * f * t + 2.0 * np.sin(TAU * f * 1.41 * t)) * np.exp(-t / 0.008)
    elif kind == "taiko":
        t = tt(p.get("len", 0.7))
        f = p.get("f1", 62) + (p.get("f0", 110) - p.get("f1", 62)) * np.exp(-t / 0.05)
        y = np.sin(TAU * np.cumsum(f) / SR) * np.exp(-t / p.get("decay", 0.28))
        y += 0.35 * np.sin(TAU * np.cumsum(f * 1.58) / SR) * np.exp(-t / 0.09)
        y += 0.3 * filt(noise(len(t), seed), band_gain(150, 1500)) * np.exp(-t / 0.025)
    elif kind == "rim":
        t = tt(0.08)
        f = p.get("f", 1750)
        y = np.sin(TAU * f * t) * np.exp(-t / 0.012) + 0.6 * np.sin(TAU * f * 0.53 * t) * np.exp(-t / 0.02)
        y += 0.8 * filt(noise(len(t), seed), band_gain(1500, 7000)) * np.exp(-t / 0.004)
    elif kind == "ride":
        # noise only, so it has no pitch to whine at: a bright stick ping over
        # a darker wash that hangs on
        t = tt(p.get("len", 0.9))
        ping = filt(noise(len(t), seed), band_gain(3000, 9000, 2)) * np.exp(-t / 0.025)
        wash = filt(noise(len(t), seed + 1), band_gain(4500, 14000, 2)) * np.exp(-t / p.get("decay", 0.3))
        y = (0.9 * ping + 0.45 * wash) * np.minimum(t / 0.001, 1.0)
    elif kind == "china":
        t = tt(1.0)
        nz = filt(noise(len(t), seed), band_gain(1800, 9000))
        ring = sum(np.sin(TAU * f * t + i) for i, f in enumerate((1530, 2270, 3390, 4410))) / 4.0
        y = (nz + 0.4 * ring) * np.exp(-t / p.get("decay", 0.3)) * np.minimum(t / 0.002, 1.0)
    elif kind == "tamb":
        t = tt(0.22)
        nz = filt(noise(len(t), seed), highpass_gain(6500, 3))
        ring = np.sin(TAU * 7400 * t) + np.sin(TAU * 9300 * t + 1.0)
        env = np.exp(-t / 0.05) + 0.6 * np.exp(-np.maximum(t - 0.018, 0.0) / 0.04) * (t > 0.018)
        y = (nz + 0.25 * ring) * env * 0.8
    elif kind == "cowbell":
        t = tt(0.25)
        y = (pulse(540 * t, np.full(len(t), 540 / SR), 0.5) + pulse(800 * t, np.full(len(t), 800 / SR), 0.5))
        y = filt(y, band_gain(400, 4000)) * np.exp(-t / 0.07) * 0.5
    elif kind == "timp":
        t = tt(1.2)
        f = p.get("f", 87.3)
        y = (np.sin(TAU * f * t) + 0.5 * np.sin(TAU * f * 1.5 * t + 1) + 0.25 * np.sin(TAU * f * 1.98 * t + 2))
        y *= np.exp(-t / p.get("decay", 0.5))
        y += 0.3 * filt(noise(len(t), seed), band_gain(100, 1200)) * np.exp(-t / 0.02)
    elif kind == "chipkick":
        t = tt(0.12)
        f = 50 + 200 * np.exp(-t / 0.02)
        y = tri(np.cumsum(f) / SR) * np.exp(-t / 0.05)
    elif kind == "drop":
        t = tt(0.16)
        f = 350 + 900 * (1.0 - np.exp(-t / 0.04))
        y = np.sin(TAU * np.cumsum(f) / SR) * np.sin(np.pi * np.minimum(t / 0.16, 1.0))
    else:
        raise ValueError(kind)
    fade = min(len(y), int(0.004 * SR))
    y[-fade:] *= np.linspace(1.0, 0.0, fade)
    return y


# ---------------------------------------------------------------------------
# Composition.

MODES = {
    "ionian": (0, 2, 4, 5, 7, 9, 11),
    "dorian": (0, 2, 3, 5, 7, 9, 10),
    "phrygian": (0, 1, 3, 5, 7, 8, 10),
    "lydian": (0, 2, 4, 6, 7, 9, 11),
    "aeolian": (0, 2, 3, 5, 7, 8, 10),
    "harmonic": (0, 2, 3, 5, 7, 8, 11),
    "lyddom": (0, 2, 4, 6, 7, 9, 10),
}

VEL = {"X": 1.0, "x": 0.78, "o": 0.42}


def parse(pattern):
    """Rhythm string -> [(step, length, velocity)]. Any letter starts a note
    (X loud, x normal, o soft), '-' holds it, '.' rests; '|' is ignored."""
    s = pattern.replace("|", "").replace(" ", "")
    out = []
    for i, ch in enumerate(s):
        if ch not in "-.":
            out.append([i, 1, VEL.get(ch, 0.78)])
        elif ch == "-" and out and out[-1][0] + out[-1][1] == i:
            out[-1][1] += 1
    return [tuple(e) for e in out], len(s)


class Tune:
    def __init__(self, cfg):
        self.c = cfg
        self.scale = MODES[cfg["mode"]]
        self.root = cfg["root"]                  # MIDI note of the tonic, middle octave
        self.spb = cfg.get("steps", 16)          # sixteenths per bar
        self.bars = cfg["bars"]
        self.prog = cfg["prog"]
        assert len(self.prog) == self.bars, cfg["name"]
        self.step = SR * 60.0 / (cfg["bpm"] * 4)
        self.length = int(round(self.bars * self.spb * self.step))
        # filters and reverb run FFTs over the whole loop, which are slow on a
        # length with a large prime factor: pick the tempo so it has none
        n = self.length
        for p in (2, 3, 5, 7):
            while n % p == 0:
                n //= p
        assert n == 1, (cfg["name"], "loop length %d: choose another tempo" % self.length)
        self.strong = cfg.get("strong", tuple(range(0, self.spb, 4)))
        self.rng = Rng(cfg["seed"])

    def deg2midi(self, d, base=None):
        base = self.root if base is None else base
        return base + self.scale[d % 7] + 12 * (d // 7)

    def chord(self, bar):
        return self.prog[bar % self.bars]

    # -- melody ---------------------------------------------------------------
    def is_tone(self, d, c):
        return (d - c) % 7 in (0, 2, 4)

    def walk(self, notes, start, lo, hi, cadence):
        """Chooses scale degrees for [(abs_step, length, vel)]: chord tones on
        strong steps and long notes, steps in between, a direction that turns."""
        rng = self.rng
        prev = start
        direction = 1 if rng.random() < 0.5 else -1
        degs = []
        for i, (st, ln, _) in enumerate(notes):
            c = self.chord(st // self.spb)
            tones = [d for d in range(lo, hi + 1) if self.is_tone(d, c)]
            if cadence and i == len(notes) - 1:
                roots = [d for d in tones if (d - c) % 7 == 0]
                d = min(roots, key=lambda x: (abs(x - prev), x))
            elif (st % self.spb) in self.strong or ln >= 4 or i == 0:
                cands = [d for d in tones if abs(d - prev) <= 4] or tones
                wts = [(2.5 if (d - prev) * direction > 0 else 1.0) / (1.0 + abs(d - prev))
                       * (0.25 if d == prev else 1.0) for d in cands]
                d = rng.choice(cands, wts)
            else:
                d = prev + direction * rng.choice([1, 2, 0, 3], [0.62, 0.22, 0.08, 0.08])
            if d > hi or d < lo:
                direction = -direction
                d = prev + direction * max(1, abs(d - prev))
            if d != prev and (d - prev) * direction < 0:
                direction = -direction
            elif rng.random() < 0.22:
                direction = -direction
            degs.append(d)
            prev = d
        return degs

    def melody(self):
        """Notes (abs_step, length, vel, degree) following the tune's form:
        each letter is a two-bar phrase; a repeated letter restates its phrase
        on the chords underneath (a sequence), 'X2' keeps the first bar and
        finds a new second bar, and the last phrase cadences on a chord root."""
        c = self.c
        center = c.get("mel_deg", 7)
        lo, hi = center - c.get("mel_span", 5), center + c.get("mel_span", 5)
        seg = 2 * self.spb
        memory = {}
        out = []
        prev = center
        form = c["form"]
        for k, name in enumerate(form):
            base = name.rstrip("2")
            notes0, steps = parse(c["rhythm"][base])
            assert steps == seg, (c["name"], base, "a phrase is two bars")
            notes = [(k * seg + st, ln, v) for st, ln, v in notes0]
            last = k == len(form) - 1
            if base in memory and not last:
                offs = memory[base]
                degs = []
                for (st, ln, _), off in zip(notes, offs):
                    ch = self.chord(st // self.spb)
                    d = ch + off
                    if ((st % self.spb) in self.strong or ln >= 4) and not self.is_tone(d, ch):
                        d += 1 if self.is_tone(d + 1, ch) else -1
                    degs.append(d)
                mean = sum(degs) / len(degs)
                shift = -7 if mean > hi - 1 else (7 if mean < lo + 1 else 0)
                degs = [d + shift for d in degs]
                degs = [d - 7 if d > hi + 2 else (d + 7 if d < lo - 2 else d) for d in degs]
                if name.endswith("2"):
                    half = [i for i, (st, _, _) in enumerate(notes) if st - k * seg >= self.spb]
                    if half:
                        tail = self.walk(notes[half[0]:], degs[half[0] - 1], lo, hi, False)
                        degs = degs[:half[0]] + tail
            else:
                # reuse the first bar of the opening phrase where the rhythm matches
                first = form[0].rstrip("2")
                degs = None
                if last and base != first and first in memory:
                    a_notes, _ = parse(c["rhythm"][first])
                    bar1 = [(s, l) for s, l, _ in a_notes if s < self.spb]
                    if [(s, l) for s, l, _ in notes0 if s < self.spb] == bar1 and bar1:
                        offs = memory[first][:len(bar1)]
                        head = [self.chord(st // self.spb) + o for (st, _, _), o in zip(notes, offs)]
                        tail = self.walk(notes[len(bar1):], head[-1], lo, hi, True)
                        degs = head + tail
                if degs is None:
                    degs = self.walk(notes, prev, lo, hi, last)
            memory.setdefault(base, [d - self.chord(st // self.spb) for (st, _, _), d in zip(notes, degs)])
            out += [(st, ln, v, d) for (st, ln, v), d in zip(notes, degs)]
            prev = degs[-1]
        return out

    # -- events ---------------------------------------------------------------
    def when(self, step):
        swing = self.c.get("swing", 0.0)      # swung sixteenths
        pos = step * self.step + (swing * self.step if step % 2 else 0.0)
        shuffle = self.c.get("shuffle", 0.0)  # swung eighths: the off-beat late
        if step % 4 == 2:
            pos += shuffle * self.step
        return int(round(pos))

    def events(self):
        """{part name: [(sample, midi or drum, seconds, velocity)]}"""
        c = self.c
        ev = {}
        dur = lambda ln: ln * self.step / SR
        mel = self.melody()
        ev["lead"] = [(self.when(st), self.deg2midi(d), dur(ln), v) for st, ln, v, d in mel]
        if "harm" in c["parts"]:
            iv = c.get("harm_iv", -2)
            ev["harm"] = [(self.when(st), self.deg2midi(d + iv), dur(ln), v) for st, ln, v, d in mel]
        # bass
        bass = []
        pats = c["bass"]
        broot = self.root + 12 * c.get("bass_oct", -2)
        for b in range(self.bars):
            ch = self.chord(b)
            r = ch if ch <= 3 else ch - 7
            nxt = self.chord(b + 1)
            nr = nxt if nxt <= 3 else nxt - 7
            notes, n = parse(pats[b % len(pats)])
            assert n == self.spb, (c["name"], "bass")
            sym = pats[b % len(pats)].replace("|", "").replace(" ", "")
            for st, ln, v in notes:
                s = sym[st]
                v = 1.0 if s.isupper() or s in "a7" else 0.8
                d = {"r": r, "f": r + 4, "t": r + 2, "o": r + 7, "l": r - 3, "7": r + 6,
                     "a": nr + (1 if nr < r else -1)}[s.lower()]
                bass.append((self.when(b * self.spb + st), self.deg2midi(d, broot), dur(ln), v))
        ev["bass"] = bass
        # chords: arpeggio or block chords
        if "chords" in c:
            cc = c["chords"]
            out = []
            for b in range(self.bars):
                ch = self.chord(b)
                degs = [ch, ch + 2, ch + 4] + ([ch + 6] if cc.get("seventh") else [])
                center = cc["center"]
                tones = []
                for d in degs:
                    m = self.deg2midi(d)
                    while m < center - 6:
                        m += 12
                    while m >= center + 6:
                        m -= 12
                    tones.append(m)
                tones.sort()
                for o in range(1, cc.get("octaves", 1)):
                    tones += [m + 12 * o for m in tones[:len(degs)]]
                order = cc.get("order", "up")
                if order == "down":
                    tones = tones[::-1]
                elif order == "updown":
                    tones = tones + tones[-2:0:-1]
                elif order == "skip":
                    tones = tones[0::2] + tones[1::2]
                rh = cc["rhythm"][b % len(cc["rhythm"])]
                notes, n = parse(rh)
                assert n == self.spb, (c["name"], "chords")
                for i, (st, ln, v) in enumerate(notes):
                    at = self.when(b * self.spb + st)
                    if cc.get("block"):
                        out += [(at, m, dur(ln), v) for m in tones[:len(degs)]]
                    else:
                        out.append((at, tones[i % len(tones)], dur(ln), v))
            ev["chords"] = out
        if "pad" in c["parts"]:
            out = []
            for b in range(self.bars):
                ch = self.chord(b)
                for d in (ch, ch + 2, ch + 4):
                    m = self.deg2midi(d)
                    while m < c.get("pad_center", 60) - 6:
                        m += 12
                    while m >= c.get("pad_center", 60) + 6:
                        m -= 12
                    out.append((self.when(b * self.spb), m, dur(self.spb), 0.7))
            ev["pad"] = out
        # drums
        phrase = c.get("phrase", 4)
        for name, pats in c["drums"].items():
            out = []
            for b in range(self.bars):
                pat = pats[b % len(pats)]
                if (b + 1) % phrase == 0 and name in c.get("fill", {}):
                    pat = c["fill"][name]
                if not pat:
                    continue
                notes, n = parse(pat)
                assert n == self.spb, (c["name"], name)
                out += [(self.when(b * self.spb + st), name, 0, v) for st, _, v in notes]
            ev["drum:" + name] = out
        # sections: a part may rest in some bars (a breakdown, an intro)
        bar_len = self.spb * self.step
        for name, bars in c.get("mute", {}).items():
            key = name if name in ev else "drum:" + name
            ev[key] = [e for e in ev[key] if int(e[0] // bar_len) not in bars]
        return ev


# ---------------------------------------------------------------------------
# Mixing.

def place(events, render, length, loop):
    """Sums rendered events; when loop, whatever passes the end wraps to the start."""
    pieces = [(at, render(e)) for e in events for at in [e[0]]]
    end = max([length] + [at + len(y) for at, y in pieces])
    buf = np.zeros(end + 1)
    for at, y in pieces:
        buf[at:at + len(y)] += y
    if not loop:
        return buf
    out = buf[:length].copy()
    rest = buf[length:]
    while len(rest):
        k = min(len(rest), length)
        out[:k] += rest[:k]
        rest = rest[k:]
    return out


def pan(x, p):
    """p in [-1, 1], constant power."""
    a = (p + 1.0) * np.pi / 4.0
    return np.stack([x * np.cos(a), x * np.sin(a)], axis=1)


def echo(x, delay, fb, mix, loop):
    """Ping-pong echo of a mono signal; returns stereo wet."""
    n = len(x)
    wet = np.zeros((n, 2))
    g = mix
    k = 1
    while g > 0.01 and k < 12:
        d = delay * k
        if loop:
            y = np.roll(x, d)
        else:
            y = np.zeros(n)
            if d < n:
                y[d:] = x[:n - d]
        wet[:, k % 2] += g * y
        g *= fb
        k += 1
    return wet


def reverb(send, seconds, damp, loop, seed):
    n_ir = int(seconds * SR)
    t = np.arange(n_ir) / SR
    pre = int(0.012 * SR)
    out = []
    for ch in range(2):
        ir = noise(n_ir, seed + ch) * np.exp(-6.9 * t / seconds)
        ir = filt(ir, lowpass_gain(damp, 1))
        ir[:pre] = 0.0
        ir /= np.sqrt(np.sum(ir ** 2))
        if loop:
            size = len(send)
            assert n_ir < size
            y = np.fft.irfft(np.fft.rfft(send) * np.fft.rfft(ir, size), size)
        else:
            size = len(send) + n_ir
            y = np.fft.irfft(np.fft.rfft(send, size) * np.fft.rfft(ir, size), size)[:len(send)]
        out.append(y)
    return np.stack(out, axis=1)


def mix_parts(parts, length, loop, rev_time=1.2, rev_damp=5000, seed=1):
    """parts: list of dicts with events, render, gain, pan, rev, echo, lp, hp."""
    master = np.zeros((length, 2))
    send = np.zeros(length)
    for p in parts:
        x = place(p["events"], p["render"], length, loop)
        if not loop:
            x = x[:length]
        x *= p.get("gain", 1.0)
        if p.get("lp"):
            x = spectral(x, lowpass_gain(p["lp"])) if loop else filt(x, lowpass_gain(p["lp"]))
        if p.get("hp"):
            x = spectral(x, highpass_gain(p["hp"])) if loop else filt(x, highpass_gain(p["hp"]))
        st = pan(x, p.get("pan", 0.0))
        if p.get("echo"):
            d, fb, m = p["echo"]
            st += echo(x, d, fb, m, loop)
        master += st
        send += x * p.get("rev", 0.0)
    master += reverb(send, rev_time, rev_damp, loop, seed)
    # remove DC and rumble
    for ch in range(2):
        master[:, ch] = spectral(master[:, ch], highpass_gain(28, 2)) if loop else filt(master[:, ch], highpass_gain(28, 2))
    return master


def loudest(x, window=0.1):
    """RMS in dB of the loudest `window` seconds (all channels)."""
    p = x ** 2 if x.ndim == 1 else np.mean(x ** 2, axis=1)
    n = int(window * SR)
    c = np.concatenate(([0.0], np.cumsum(p)))
    if len(p) <= n:
        return 10.0 * np.log10(c[-1] / n)
    return 10.0 * np.log10(np.max(c[n:] - c[:-n]) / n)


def level_effect(x, name):
    """Scales an effect to its level against the music."""
    want = MUSIC_RMS_DB + EFFECT_LEVEL_DB[name] - (MONO_DB if x.ndim == 1 else 0.0)
    y = x * db(want - loudest(x))
    assert np.max(np.abs(y)) <= db(EFFECT_PEAK_CEIL_DB), (name, 20 * np.log10(np.max(np.abs(y))))
    return y


def limit(x, ceil_db):
    """A loop's rare peaks over ceil_db (stereo, both channels alike) brought
    down by a smooth 10 ms dip in gain; a dip that runs past an end of the
    loop continues at the other."""
    ceil = db(ceil_db)
    need = np.minimum(1.0, ceil / np.maximum(np.max(np.abs(x), axis=1), 1e-9))
    half = int(0.005 * SR)
    win = 0.5 - 0.5 * np.cos(np.linspace(0.0, TAU, 2 * half + 1))
    gain = np.ones(len(x) + 2 * half)
    for i in np.nonzero(need < 1.0)[0]:
        gain[i:i + 2 * half + 1] = np.minimum(gain[i:i + 2 * half + 1], 1.0 - (1.0 - need[i]) * win)
    core = gain[half:half + len(x)].copy()
    core[-half:] = np.minimum(core[-half:], gain[:half])
    core[:half] = np.minimum(core[:half], gain[-half:])
    return x * core[:, None]


def normalise(x, peak_db, rms_db=None):
    peak = np.max(np.abs(x))
    g = db(peak_db) / peak
    if rms_db is not None:
        rms = np.sqrt(np.mean(x ** 2))
        g = min(g, db(rms_db) / rms)
    return x * g


# ---------------------------------------------------------------------------
# Output.

def write_wav(path, x):
    x = np.asarray(x)
    ch = 1 if x.ndim == 1 else x.shape[1]
    pcm = np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(ch)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm.tobytes())


LOOP_CONTEXT = 1152   # samples of wrap-around given to the encoder on each side of a loop


def _crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def _widen_gapless(mp3, extra):
    """Adds `extra` samples to the encoder delay and padding in the LAME tag,
    so that decoders which honour the tag drop the wrap-around context again."""
    info = mp3.find(b"Info", 0, 200)
    assert info > 0 and mp3[info + 120:info + 124] == b"LAME", "no LAME Info tag"
    at = info + 120 + 21
    v = int.from_bytes(mp3[at:at + 3], "big")
    delay, pad = (v >> 12) + extra, (v & 0xFFF) + extra
    assert delay < 4096 and pad < 4096
    out = bytearray(mp3)
    out[at:at + 3] = ((delay << 12) | pad).to_bytes(3, "big")
    out[190:192] = _crc16(out[:190]).to_bytes(2, "big")   # the tag's own CRC
    return bytes(out)


def write_mp3(path, x, kbps=112, loop=False):
    """Encodes with lame. A loop is encoded with its own end before it and its
    own start after it, then the gapless tag is widened to cut both off, so
    the codec treats the loop point like any other point of the music."""
    x = np.asarray(x)
    if loop:
        x = np.concatenate([x[-LOOP_CONTEXT:], x, x[:LOOP_CONTEXT]])
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out.mp3")
        write_wav(src, x)
        mode = "m" if x.ndim == 1 else "j"
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", mode, "--cbr", "-b", str(kbps),
                        "--resample", "44.1", "-q", "2", src, dst], check=True)
        with open(dst, "rb") as f:
            mp3 = f.read()
    if loop:
        mp3 = _widen_gapless(mp3, LOOP_CONTEXT)
    with open(path, "wb") as f:
        f.write(mp3)


# ---------------------------------------------------------------------------
# The tunes.

def S(**kw):
    return inst(**kw)


def render_tune(cfg):
    tune = Tune(cfg)
    ev = tune.events()
    L = tune.length
    parts = []
    insts = cfg["inst"]
    for name in ["lead", "harm", "bass", "chords", "pad"]:
        if name not in ev:
            continue
        ins = insts[name]
        mix = cfg["mix"][name]
        seed_base = 1000 * cfg["seed"] + len(parts)
        parts.append(dict(
            events=ev[name],
            render=(lambda e, ins=ins, sb=seed_base: render_note(ins, e[1], e[2], e[3], sb + e[0])),
            **mix))
    kit = cfg["kit"]
    for key, events in ev.items():
        if not key.startswith("drum:"):
            continue
        name = key[5:]
        shot_args = dict(kit[name])
        kind = shot_args.pop("kind", name)
        level = shot_args.pop("mix")
        shot = drum(kind, 7000 + cfg["seed"] * 31 + len(parts), **shot_args)
        parts.append(dict(events=events, render=(lambda e, shot=shot: shot * e[3]), **level))
    x = mix_parts(parts, L, True, cfg.get("rev_time", 1.2), cfg.get("rev_damp", 5000), cfg["seed"])
    # every tune at the same loudness: a few peaks over the ceiling are limited
    # (at most MUSIC_LIMIT_DB), so that a tune with sharp drums is not quieter
    g = min(db(MUSIC_RMS_DB) / np.sqrt(np.mean(x ** 2)), db(MUSIC_PEAK_DB + MUSIC_LIMIT_DB) / np.max(np.abs(x)))
    return limit(x * g, MUSIC_PEAK_DB)


def M(gain, pan=0.0, rev=0.0, echo=None, lp=None, hp=None):
    return dict(gain=gain, pan=pan, rev=rev, echo=echo, lp=lp, hp=hp)


def echo_steps(bpm, steps, fb, mix):
    return (int(round(steps * SR * 60.0 / (bpm * 4))), fb, mix)


FOUR = "x...x...x...x..."
BACK = "....x.......x..."
EIGHTHS = "x.x.x.x.x.x.x.x."
OFFBEAT = "..x...x...x...x."
SIXTEENTHS = "xoxoxoxoxoxoxoxo"

TUNES = []


def tune(**cfg):
    TUNES.append(cfg)


# Menu: the match begins. Bright D major chip tune in three sections (34 s before
# it repeats): a square lead with echo over a bouncing triangle bass and chip
# drums; a middle part in the relative minor where the drums thin out to the kick
# and a thin pulse arpeggio carries the beat; then the opening again.
tune(name="shiaikaishida", seed=11, root=62, mode="ionian", bpm=140, bars=20,
     prog=[0, 4, 5, 3, 0, 4, 3, 4,
           5, 3, 4, 0, 5, 3, 1, 4,
           0, 4, 3, 4],
     form=["A", "A2", "B", "C", "D", "D2", "E", "E2", "A", "C"],
     rhythm=dict(A="x.x.x.xxx---x.x.|x.x.x.x.x---x---",
                 B="x---x---x-x-x---|x-x-x-x-x-------",
                 C="x.x.x.xxx---x.x.|x---x-x-x-----x-",
                 D="x-----x-x-----x-|x---x-----x-----",
                 E="x.x.x.x.x.x.x---|x-----x-x-------"),
     mel_deg=7, mel_span=5,
     bass=["R.R.O.R.R.R.O.R.", "R.R.O.R.R.R.O.a."], bass_oct=-2,
     chords=dict(rhythm=["x.xxx.xxx.xxx.xx"], center=66, order="updown"),
     parts=["lead", "bass"],
     inst=dict(lead=S(wave="square", duty=0.25, s=0.6, d=0.15, vib=0.15, vib_delay=0.2, r=0.05),
               bass=S(wave="tri", s=0.9, gate=0.8, r=0.03),
               chords=S(wave="square", duty=0.125, d=0.05, s=0.2, r=0.03, gate=0.5)),
     mix=dict(lead=M(0.42, 0.0, 0.15, echo_steps(140, 3, 0.3, 0.18)),
              bass=M(0.55), chords=M(0.12, 0.35, 0.1)),
     kit=dict(kick=dict(kind="chipkick", mix=M(0.6)),
              snare=dict(mix=M(0.4, 0.0, 0.1), chip=True, decay=0.08, body=0.3),
              hat=dict(mix=M(0.16, -0.3), chip=True, decay=0.025)),
     drums=dict(kick=["x.......x.x.....", "x.......x.x...x."], snare=[BACK], hat=[EIGHTHS]),
     fill=dict(snare="....x.......xxxx"),
     mute=dict(chords=[0, 1, 2, 3], snare=[8, 9, 10, 11], hat=[8, 9, 10, 11, 12, 13]))

# Stage 0, grassland: a country dance in G major. A musette accordion (two
# reeds a little apart) over an upright bass plucked on the beats and guitar
# chords strummed on the off-beats; hand claps, a felt kick, shaker and
# tambourine instead of a drum kit.
tune(name="moyashitsukusuze", seed=100, root=67, mode="ionian", bpm=126, bars=8,
     prog=[0, 3, 4, 0, 5, 3, 1, 4],
     form=["A", "A2", "B", "C"],
     rhythm=dict(A="x-x-x-x-x--.x.x.|x---x-x-x-------",
                 B="x.x.x---x.x.x---|x.x.x.x.x-------",
                 C="x-x-x-x-x--.x.x.|x-----x-x-----x-"),
     mel_deg=3, mel_span=5,
     bass=["R.......F.......", "R.......F...a..."], bass_oct=-2,
     chords=dict(rhythm=["..x...x...x...x."], center=64, block=True),
     parts=["lead", "bass"],
     inst=dict(lead=S(wave="fsaw", cut=1500, cut_env=1200, cut_decay=0.06, detune=12, a=0.025, d=0.2,
                      s=0.85, r=0.07, gate=0.92),
               bass=S(wave="pluck", bright=0.45, a=0.002, s=1.0, r=0.08, gate=0.95),
               chords=S(wave="pluck", bright=2.5, a=0.002, s=1.0, r=0.05, gate=0.6)),
     mix=dict(lead=M(0.52, 0.1, 0.2), bass=M(0.8), chords=M(0.13, -0.35, 0.15)),
     rev_time=1.0,
     kit=dict(kick=dict(mix=M(0.5), f0=95, f1=50, decay=0.12, click=0.08, lp=900),
              clap=dict(mix=M(0.26, 0.1, 0.2)),
              tamb=dict(mix=M(0.18, 0.35, 0.15)),
              hat=dict(kind="shaker", mix=M(0.14, -0.3))),
     drums=dict(kick=["x.......x......."], clap=[BACK], hat=["x.o.x.o.x.o.x.o."],
                tamb=["", "", "", "..............x."]),
     fill=dict(clap="....x.......x.x."))

# Stage 1, rocky mountain: a shuffle in E minor played by a rock trio. An
# overdriven guitar in power chords (a plucked string through distortion),
# a boogie bass, the kit on a noise ride with the off-beats late, tom fills
# and a crash every four bars.
tune(name="chikarawodashikire", seed=101, root=64, mode="aeolian", bpm=135, bars=12, shuffle=0.67,
     prog=[0, 0, 5, 6, 0, 0, 5, 6, 3, 3, 5, 6],
     form=["A", "A2", "B", "A", "B2", "C"],
     rhythm=dict(A="x---x-x-x---x-x-|x-x-x-x-x---x---",
                 B="x-----x-----x---|x-x-x-x-x-x-x---",
                 C="x---x-x-x---x-x-|x---x-x-----x---"),
     mel_deg=2, mel_span=5,
     bass=["R.R.F.F.O.O.F.F.", "R.R.F.F.O.F.a.a."], bass_oct=-2,
     parts=["lead", "bass"],
     inst=dict(lead=S(wave="pluck", bright=3.0, drive=4.0, fifth=True, a=0.003, d=0.3, s=0.85,
                      vib=0.18, vib_rate=5.0, vib_delay=0.3, r=0.06),
               bass=S(wave="pluck", bright=1.2, drive=1.6, s=1.0, gate=0.8, r=0.03)),
     mix=dict(lead=M(0.36, -0.1, 0.14, lp=5000),
              bass=M(0.55, 0.0, 0.0, lp=1400)),
     kit=dict(kick=dict(mix=M(0.7), f0=130, f1=50, decay=0.2, click=0.7, click_band=(1500, 6000),
                        click_decay=0.004),
              snare=dict(mix=M(0.5, 0.0, 0.2), decay=0.16, body=0.9, body_decay=0.07, tone=175, lo=500, hi=6000),
              ride=dict(mix=M(0.15, 0.3, 0.1), decay=0.22),
              tom=dict(mix=M(0.4, -0.25, 0.15), f0=150, f1=85),
              crash=dict(mix=M(0.18, -0.3, 0.1), decay=0.8)),
     drums=dict(kick=["x.....x.x.......", "x.....x.x.....x."], snare=[BACK],
                ride=["X.x.x.x.X.x.x.x."], tom=[""],
                crash=["x...............", "", "", ""]),
     fill=dict(tom="........x.x.x.x.", snare="....x..........."))

# Stage 2, snowfield: fast F# minor, glassy FM bells over a quick shaker groove
# with rim clicks, a soft pad behind.
tune(name="kakeroginnnogennya", seed=102, root=66, mode="aeolian", bpm=175, bars=16,
     prog=[0, 5, 2, 6, 0, 5, 3, 4, 0, 5, 2, 6, 3, 5, 6, 6],
     form=["A", "A2", "B", "B2", "A", "A2", "B", "C"],
     rhythm=dict(A="x.x.x.x.x---x---|x.x.x.x.x-------",
                 B="x---x---x.x.x---|x-x-x-----x-----",
                 C="x.x.x.x.x---x---|x-----x-----x..."),
     mel_deg=7, mel_span=5,
     bass=["R...R.R.R...R.R."], bass_oct=-2,
     chords=dict(rhythm=["x.x.x.x.x.x.x.x."], center=85, octaves=2, order="updown"),
     parts=["lead", "bass", "pad"], pad_center=66,
     inst=dict(lead=S(wave="fm", ratio=2.0, index=2.2, idecay=0.15, a=0.003, d=0.35, s=0.35, r=0.2),
               bass=S(wave="sine", s=0.85, gate=0.8, r=0.05, drive=1.2),
               chords=S(wave="fm", ratio=3.5, index=1.4, idecay=0.08, a=0.002, d=0.18, s=0.0, r=0.15, gate=1.0),
               pad=S(wave="supersaw", detune=14, a=0.5, d=0.5, s=0.8, r=0.5, gate=1.0)),
     mix=dict(lead=M(0.4, 0.0, 0.3, echo_steps(175, 3, 0.3, 0.2)),
              bass=M(0.5), chords=M(0.12, 0.3, 0.35, echo_steps(175, 2, 0.3, 0.25)),
              pad=M(0.05, -0.2, 0.4, lp=2500)),
     rev_time=2.0,
     kit=dict(kick=dict(mix=M(0.55), f0=130, decay=0.1),
              snare=dict(kind="rim", mix=M(0.22, 0.0, 0.3), f=2300),
              hat=dict(kind="shaker", mix=M(0.18, 0.35))),
     drums=dict(kick=["x.........x.....", "x.........x...x."], snare=["....x.....x.x..."], hat=[SIXTEENTHS]),
     fill=dict(snare="....x.....x.xxxx"))

# Stage 3, night sky: slow E-flat lydian, soft flute line, twinkling bells with long echoes.
tune(name="ryuuseinokirameki", seed=103, root=63, mode="lydian", bpm=84, bars=8,
     prog=[0, 1, 2, 1, 0, 1, 5, 4],
     form=["A", "B", "A2", "C"],
     rhythm=dict(A="x-------x---x---|x---------------",
                 B="x---x---x---x---|x-------x-------",
                 C="x-------x---x---|x-----------...."),
     mel_deg=7, mel_span=4,
     bass=["R-------F-------"], bass_oct=-2,
     chords=dict(rhythm=["x..x..x..x..x.x."], center=88, octaves=2, order="skip"),
     parts=["lead", "bass", "pad"], pad_center=62,
     inst=dict(lead=S(wave="flute", a=0.06, d=0.4, s=0.75, r=0.3, vib=0.18, vib_rate=4.8, vib_delay=0.3, gate=0.95),
               bass=S(wave="sine", a=0.02, s=0.8, r=0.3, gate=0.95),
               chords=S(wave="fm", ratio=4.0, index=0.9, idecay=0.1, a=0.002, d=0.5, s=0.0, r=0.3, gate=1.0),
               pad=S(wave="supersaw", detune=10, a=0.8, d=1.0, s=0.8, r=0.9, gate=1.0)),
     mix=dict(lead=M(0.42, 0.0, 0.35, echo_steps(84, 3, 0.35, 0.2)),
              bass=M(0.45), chords=M(0.1, 0.0, 0.4, echo_steps(84, 3, 0.5, 0.45)),
              pad=M(0.06, 0.0, 0.5, lp=1500)),
     rev_time=2.6, rev_damp=4000,
     kit=dict(kick=dict(mix=M(0.35), f0=110, decay=0.15, click=0.05, lp=600),
              hat=dict(kind="shaker", mix=M(0.1, 0.3, 0.2))),
     drums=dict(kick=["x.......x......."], hat=[OFFBEAT]))

# Stage 4, future: C dorian in a broken two-step beat, all soft and round,
# no saws: a vibraphone lead with a slow tremolo and a quarter-note echo,
# electric-piano seventh chords on the off-beats, a sliding sub bass, a
# long deep kick, a tight rimshot snare, ticking hats and rim clicks.
tune(name="wakuseinodekaimushi", seed=104, root=60, mode="dorian", bpm=125, bars=8,
     prog=[0, 3, 0, 3, 2, 3, 6, 4],
     form=["A", "A2", "B", "C"],
     rhythm=dict(A="x..x..x...x.x...|x..x..x.x-------",
                 B="x.x.x..x..x.x...|x..x..x...x.....",
                 C="x..x..x...x.x...|x.x.x.....x--x--"),
     mel_deg=7, mel_span=5,
     bass=["R.....R...R.....", "R.....R...O...a."], bass_oct=-2,
     chords=dict(rhythm=["...x-.....x-....", ".x-.....x-...x-."], center=64, block=True, seventh=True),
     parts=["lead", "bass"],
     inst=dict(lead=S(wave="mallet", bright=1.0, trem=0.35, a=0.002, d=1.0, s=1.0, r=0.35, gate=1.0),
               bass=S(wave="sine", pdrop=-5.0, ptime=0.02, drive=1.4, a=0.005, s=0.9, gate=0.85, r=0.05),
               chords=S(wave="fm", ratio=1.0, index=1.5, idecay=0.3, a=0.003, d=0.5, s=0.3, r=0.15, gate=0.9)),
     mix=dict(lead=M(0.55, 0.1, 0.25, echo_steps(125, 4, 0.3, 0.22)),
              bass=M(0.62), chords=M(0.12, -0.25, 0.2)),
     rev_time=1.6,
     kit=dict(kick=dict(mix=M(0.7), f0=90, f1=42, ptime=0.05, decay=0.32, click=0.12, len=0.6),
              snare=dict(mix=M(0.34, 0.0, 0.2), decay=0.05, tone=330, lo=2000, hi=11000, body=0.6,
                         body_decay=0.02),
              hat=dict(mix=M(0.11, 0.3), decay=0.018, lo=8500),
              rim=dict(mix=M(0.12, -0.4, 0.1), f=1250)),
     drums=dict(kick=["x......x..x.....", "x.........x....."], snare=[BACK],
                hat=["x.xox.xox.xox.xo"], rim=["...x.......x...x", "......x......x.."]))

# Stage 5, purgatory: D harmonic minor as a fast toccata over a half-time
# beat. A harpsichord with two choirs carries the line, another runs
# sixteenth-note arpeggios, a church organ holds the chords and a driven
# square bass pounds quarters; the kick's beater cracks, the snare lands
# only on the third beat, the china rides the quarters.
tune(name="arashinomajin", seed=105, root=62, mode="harmonic", bpm=180, bars=16,
     prog=[0, 0, 5, 4, 0, 0, 5, 4, 3, 3, 0, 0, 5, 5, 4, 4],
     form=["A", "A2", "B", "C0", "A", "A2", "B", "C"],
     rhythm=dict(A="x.x.x.x.x---x---|x.x.x.x.x-x-x---",
                 B="x-------x-------|x.x.x.x.x.x.x.x.",
                 C0="x---x---x-x-x-x-|x-------x-------",
                 C="x.x.x.x.x---x---|x-x-x-x-x-------"),
     mel_deg=7, mel_span=5,
     bass=["R...R...R.R.R...", "R...R...R.R.a..."], bass_oct=-2,
     chords=dict(rhythm=["xxxxxxxxxxxxxxxx"], center=62, octaves=2, order="updown"),
     parts=["lead", "bass", "pad"], pad_center=57,
     inst=dict(lead=S(wave="harpsi", detune=7, a=0.001, d=1.0, s=1.0, r=0.1, gate=0.95),
               bass=S(wave="fsquare", cut=400, cut_env=900, cut_decay=0.05, drive=2.2, s=0.8, gate=0.8, r=0.03),
               chords=S(wave="harpsi", a=0.001, d=1.0, s=1.0, r=0.05, gate=0.9),
               pad=S(wave="organ", a=0.08, d=0.5, s=0.9, r=0.3, gate=1.0)),
     mix=dict(lead=M(0.5, 0.1, 0.2),
              bass=M(0.4, 0.0, 0.0, lp=1000),
              chords=M(0.2, -0.3, 0.15),
              pad=M(0.06, 0.0, 0.3, lp=2500)),
     rev_time=2.0,
     kit=dict(kick=dict(mix=M(0.55), f0=200, f1=55, decay=0.08, drive=2.0, click=1.0,
                        click_band=(2500, 7000), click_decay=0.002),
              snare=dict(mix=M(0.55, 0.0, 0.3), decay=0.14, body=0.7, tone=230, lo=1000, hi=9000),
              china=dict(mix=M(0.14, 0.3, 0.1)),
              tom=dict(mix=M(0.4, -0.3, 0.15), f0=130, f1=75)),
     drums=dict(kick=["X.....x.X.x.....", "X.....x.X.x...x."], snare=["........X......."], china=[FOUR],
                tom=[""]),
     fill=dict(kick="XxxxXxxxXxxxXxxx", snare="........X.......", tom="....x.x.....xxx."),
     mute=dict(chords=[0, 1, 2, 3]))

# Stage 6, dimension: A-flat lydian dominant in 7/8, thin pulse lead and clockwork ticks.
tune(name="karakurinobousou", seed=106, root=68, mode="lyddom", bpm=135, bars=12, steps=14,
     strong=(0, 4, 8),
     prog=[0, 1, 0, 1, 5, 4, 5, 1, 0, 1, 4, 1],
     form=["A", "A2", "B", "A", "B2", "C"],
     rhythm=dict(A="x-x-x-x-x-x-x-|x-x-x---x-----",
                 B="x---x---x-x-x-|x---x---x-----",
                 C="x-x-x-x-x-x-x-|x---x---x---.."),
     mel_deg=5, mel_span=5,
     bass=["R.R.R.F.R.R.F.", "R.R.R.F.O.R.a."], bass_oct=-2,
     chords=dict(rhythm=["x.xx.xx.xx.xxx"], center=80, octaves=2, order="skip"),
     parts=["lead", "bass"],
     inst=dict(lead=S(wave="square", duty=0.125, s=0.5, d=0.1, gate=0.6, r=0.03),
               bass=S(wave="square", duty=0.5, s=0.8, gate=0.55, r=0.02),
               chords=S(wave="fm", ratio=1.41, index=2.5, idecay=0.03, a=0.001, d=0.07, s=0.0, r=0.05, gate=1.0)),
     mix=dict(lead=M(0.36, -0.1, 0.15, echo_steps(135, 2, 0.25, 0.18)),
              bass=M(0.42, 0.0, 0.0, lp=900), chords=M(0.16, 0.35, 0.15)),
     kit=dict(kick=dict(mix=M(0.6), f0=150, decay=0.1),
              snare=dict(mix=M(0.3, 0.0, 0.12), chip=True, decay=0.06, body=0.3),
              tick=dict(mix=M(0.16, -0.4), f=3100),
              tock=dict(kind="tick", mix=M(0.13, 0.4), f=1900)),
     drums=dict(kick=["x.......x....."], snare=["....x.......x."], tick=["x...x...x.x.x."],
                tock=["..x...x.....x."]))

# Stage 7, wetland: slow swung F dorian, bouncy blips over a murky octave bass, drips.
tune(name="kinokomonchaku", seed=107, root=65, mode="dorian", bpm=96, bars=8, swing=0.3,
     prog=[0, 3, 0, 3, 6, 6, 3, 4],
     form=["A", "A2", "B", "C"],
     rhythm=dict(A="x.x.x---x.x.x---|x.x.x.x.x-------",
                 B="x---x.x.x---x.x.|x---x---x---x---",
                 C="x.x.x---x.x.x---|x---x---x-------"),
     mel_deg=7, mel_span=4,
     bass=["R.O.R.O.R.O.R.O.", "R.O.R.O.F.O.a..."], bass_oct=-2,
     chords=dict(rhythm=["..x...x...x...x."], center=64, block=True),
     parts=["lead", "bass"],
     inst=dict(lead=S(wave="tri", pdrop=-4.0, ptime=0.025, s=0.5, d=0.15, gate=0.55, r=0.06),
               bass=S(wave="fsquare", cut=350, cut_env=500, cut_decay=0.08, res=0.6, s=0.7, gate=0.6, r=0.04),
               chords=S(wave="organ", a=0.01, d=0.1, s=0.5, gate=0.4, r=0.06)),
     mix=dict(lead=M(0.5, 0.1, 0.25, echo_steps(96, 3, 0.25, 0.15)),
              bass=M(0.62), chords=M(0.1, -0.2, 0.2, lp=1200)),
     rev_time=1.6, rev_damp=2500,
     kit=dict(kick=dict(mix=M(0.6), f0=120, decay=0.14),
              snare=dict(kind="brush", mix=M(0.45, 0.0, 0.2), decay=0.1, hi=6000),
              hat=dict(mix=M(0.1, 0.3), decay=0.025, lo=5000),
              drop=dict(mix=M(0.14, -0.45, 0.3))),
     drums=dict(kick=["x.....x.x......."], snare=[BACK], hat=["x.xxx.xxx.xxx.xx"],
                drop=["...........x....", "", "......x.......x.", ""]))

# Stage 8, sky: A major march, airy flute in thirds, snare rolls and an oom-pah bass.
tune(name="hyouryuusoldier", seed=108, root=69, mode="ionian", bpm=120, bars=8,
     prog=[0, 3, 4, 0, 3, 0, 1, 4],
     form=["A", "A2", "B", "C"],
     rhythm=dict(A="x--xx---x--xx---|x--xx--xx-------",
                 B="x-x-x-x-x---x---|x--xx---x-------",
                 C="x--xx---x--xx---|x-x-x-x-x-------"),
     mel_deg=2, mel_span=5,
     bass=["R...F...R...F..."], bass_oct=-2,
     parts=["lead", "harm", "bass", "pad"], harm_iv=-2, pad_center=64,
     inst=dict(lead=S(wave="flute", a=0.03, d=0.3, s=0.8, r=0.12, vib=0.15, vib_delay=0.2),
               harm=S(wave="flute", a=0.03, d=0.3, s=0.8, r=0.12),
               bass=S(wave="tri", s=0.7, gate=0.45, r=0.04),
               pad=S(wave="supersaw", detune=12, a=0.6, d=0.8, s=0.8, r=0.6, gate=1.0)),
     mix=dict(lead=M(0.4, 0.12, 0.3, echo_steps(120, 6, 0.3, 0.15)),
              harm=M(0.22, -0.2, 0.3), bass=M(0.65), pad=M(0.05, 0.0, 0.4, lp=2200)),
     rev_time=1.8,
     kit=dict(kick=dict(mix=M(0.5), f0=90, f1=55, decay=0.25, click=0.15, lp=1500),
              snare=dict(mix=M(0.3, 0.1, 0.2), decay=0.1, lo=1500, body=0.3)),
     drums=dict(kick=["x.......x......."], snare=["X..ox.o.x.oox.o.", "X..ox.o.x.ooxoxo"]),
     fill=dict(snare="x.x.x.x.xoxoXXXX"))

# Stage 9, darkness: low C-sharp phrygian, a pulsing sixteenth bass, heartbeat kick.
tune(name="yudanhakinmotsu", seed=109, root=61, mode="phrygian", bpm=100, bars=8,
     prog=[0, 0, 1, 1, 0, 0, 5, 1],
     form=["A", "B", "A2", "C"],
     rhythm=dict(A="x-------x---x---|x---------------",
                 B="x---x---x-------|x-----x-x-------",
                 C="x-------x---x---|x-------x-----.."),
     mel_deg=3, mel_span=4,
     bass=["RrrrRrrrRrrrRrrr"], bass_oct=-2,
     chords=dict(rhythm=["x...............", "..........x....."], center=76, block=True),
     parts=["lead", "bass"],
     inst=dict(lead=S(wave="fsquare", cut=900, cut_env=600, cut_decay=0.3, res=0.8, a=0.05, s=0.8, vib=0.12, vib_rate=4.0, r=0.2, gate=0.95),
               bass=S(wave="fsaw", cut=250, cut_env=400, cut_decay=0.04, s=0.3, d=0.06, gate=0.7, r=0.03),
               chords=S(wave="fm", ratio=1.0, index=1.5, idecay=0.2, a=0.005, d=0.4, s=0.0, r=0.3, gate=1.0)),
     mix=dict(lead=M(0.45, 0.0, 0.3), bass=M(0.55), chords=M(0.12, 0.4, 0.45, echo_steps(100, 3, 0.4, 0.3))),
     rev_time=2.2, rev_damp=3000,
     kit=dict(kick=dict(mix=M(0.7), f0=90, f1=40, decay=0.2, click=0.0, lp=400),
              hat=dict(mix=M(0.12, 0.3), decay=0.02)),
     drums=dict(kick=["x..x............"], hat=[OFFBEAT]))

# Stage 10, galaxy: B minor over a breakbeat. A detuned supersaw lead with an
# eighth-note ping-pong echo, a rushing FM arpeggio, a wide slow pad and a
# sub bass jumping octaves; the kick skips, the snare cracks with ghost notes
# between, a noise ride and an open hat keep the air moving.
tune(name="galaxyattack", seed=110, root=71, mode="aeolian", bpm=175, bars=12,
     prog=[0, 5, 2, 6, 0, 5, 2, 6, 3, 5, 6, 4],
     form=["A", "A2", "B", "A", "B2", "C"],
     rhythm=dict(A="x---x---x-x-x---|x-x-x-x-x-------",
                 B="x.x.x.x.x.x.x.x.|x---x---x---x---",
                 C="x---x---x-x-x---|x--x--x---x-x---"),
     mel_deg=0, mel_span=5,
     bass=["R.......R.O.....", "R.....O...R...a."], bass_oct=-3,
     chords=dict(rhythm=["xxxxxxxxxxxxxxxx"], center=78, octaves=2, order="updown"),
     parts=["lead", "bass", "pad"], pad_center=66,
     inst=dict(lead=S(wave="supersaw", detune=18, s=0.8, vib=0.15, r=0.1),
               bass=S(wave="sine", a=0.004, s=0.9, gate=0.8, r=0.04, drive=1.6),
               chords=S(wave="fm", ratio=2.0, index=1.8, idecay=0.05, a=0.002, d=0.08, s=0.1, r=0.05, gate=0.8),
               pad=S(wave="supersaw", detune=22, a=0.6, d=0.8, s=0.8, r=0.6, gate=1.0)),
     mix=dict(lead=M(0.3, 0.0, 0.25, echo_steps(175, 2, 0.35, 0.2), lp=6000),
              bass=M(0.7),
              chords=M(0.11, 0.0, 0.2, echo_steps(175, 3, 0.45, 0.4)),
              pad=M(0.05, 0.0, 0.5, lp=2000)),
     rev_time=2.4,
     kit=dict(kick=dict(mix=M(0.7), f0=170, f1=50, ptime=0.02, decay=0.1, click=0.5, click_band=(3000, 9000)),
              snare=dict(mix=M(0.4, 0.0, 0.6), decay=0.12, body=0.4, lo=1200),
              ride=dict(kind="hat", mix=M(0.1, 0.3), decay=0.025, lo=8000),
              ohat=dict(kind="hat", mix=M(0.08, -0.3), decay=0.12)),
     drums=dict(kick=["x.........x.....", "x.x.......x..x.."], snare=["....x..o.o..x..o", "....x..o.o..x.o."],
                ride=[EIGHTHS], ohat=["..............x."]),
     mute=dict(snare=[0], ride=[0]))

# Stage 11, evil: B-flat harmonic minor, slow menacing organ and a half-time beat.
tune(name="jaakunakokoro", seed=111, root=58, mode="harmonic", bpm=112, bars=8,
     prog=[0, 5, 3, 4, 0, 3, 5, 4],
     form=["A", "B", "A2", "C"],
     rhythm=dict(A="x-----x-x-------|x--x--x-x-------",
                 B="x---x---x---x---|x-----------x---",
                 C="x-----x-x-------|x-------x--x----"),
     mel_deg=7, mel_span=5,
     bass=["R-------R---F---", "R-------R---a---"], bass_oct=-2,
     parts=["lead", "bass", "pad", "harm"], harm_iv=-4, pad_center=58,
     inst=dict(lead=S(wave="organ", a=0.02, s=0.9, vib=0.1, vib_rate=6.5, r=0.15, gate=0.95),
               harm=S(wave="organ", a=0.02, s=0.9, r=0.15, gate=0.95),
               bass=S(wave="fsaw", cut=400, cut_env=300, cut_decay=0.2, s=0.8, gate=0.9, r=0.08),
               pad=S(wave="supersaw", detune=16, a=0.4, d=1.0, s=0.85, r=0.6, gate=1.0)),
     mix=dict(lead=M(0.38, 0.1, 0.35), harm=M(0.16, -0.2, 0.35), bass=M(0.6),
              pad=M(0.06, 0.0, 0.4, lp=1400)),
     rev_time=2.4, rev_damp=3500,
     kit=dict(kick=dict(mix=M(0.7), f0=120, decay=0.2, drive=1.5, click=0.6, click_band=(1000, 4000)),
              snare=dict(mix=M(0.45, 0.0, 0.35), decay=0.14, body=0.8, tone=150),
              tom=dict(mix=M(0.35, 0.3, 0.2)),
              hat=dict(mix=M(0.08, -0.3), decay=0.03)),
     drums=dict(kick=["x.......x.x....."], snare=["........X......."], hat=[EIGHTHS], tom=[""]),
     fill=dict(tom="........x.x.x.xx", snare=""))

# Stage 12, justice: heroic E major in a galloping 12/8. Swelling brass in
# thirds, a string arpeggio in triplets, timpani on the beats, a snare
# gallop and a crash every four bars.
tune(name="tekichihesennyuuseyo", seed=112, root=64, mode="ionian", bpm=96, bars=12, steps=12,
     strong=(0, 3, 6, 9),
     prog=[0, 3, 4, 0, 5, 3, 1, 4, 3, 4, 5, 4],
     form=["A", "A2", "B", "A", "B2", "C"],
     rhythm=dict(A="x--x-xx-----|x-xx-xx-----",
                 B="x-----x--x-x|x-----x-----",
                 C="x--x-xx-----|x-----x-----"),
     mel_deg=7, mel_span=5,
     bass=["R-----F-----", "R-----F--a--"], bass_oct=-2,
     chords=dict(rhythm=["x.xx.xx.xx.x"], center=64, octaves=2, order="up"),
     parts=["lead", "harm", "bass"], harm_iv=-2,
     inst=dict(lead=S(wave="fsaw", cut=700, cut_env=2600, cut_rise=0.12, a=0.03, s=0.85, vib=0.15, r=0.12),
               harm=S(wave="fsaw", cut=600, cut_env=1600, cut_rise=0.12, a=0.03, s=0.85, r=0.12),
               bass=S(wave="fsaw", cut=400, cut_env=300, cut_rise=0.1, a=0.02, s=0.9, gate=0.9, r=0.1),
               chords=S(wave="fsaw", cut=1800, cut_env=1500, cut_decay=0.05, a=0.004, d=0.1, s=0.4, gate=0.7, r=0.05)),
     mix=dict(lead=M(0.38, 0.15, 0.25), harm=M(0.22, -0.2, 0.25), bass=M(0.5),
              chords=M(0.09, 0.35, 0.2)),
     rev_time=1.8,
     kit=dict(timp=dict(mix=M(0.5, -0.1, 0.2), f=82.4),
              snare=dict(mix=M(0.26, 0.1, 0.2), decay=0.07, body=0.3),
              crash=dict(mix=M(0.16, -0.3, 0.2), decay=0.7)),
     drums=dict(timp=["x.....x.....", "x.....x..x.."], snare=["X.ox.ox.ox.o"],
                crash=["x...........", "", "", ""]),
     fill=dict(snare="X.xX.xX.xXxX", timp="x..x..x..xxx"))

# Stage 13, decisive battle: A minor battle drums. A sung "ah" lead in thirds
# over a low string ostinato in sixteenths and a pulsing octave bass; the
# drums are taiko: a big low drum, a higher one and rim clicks, no cymbals.
tune(name="tsudoeerabareshisenshi", seed=113, root=69, mode="aeolian", bpm=168, bars=16,
     prog=[0, 5, 6, 0, 0, 5, 6, 6, 3, 5, 6, 0, 3, 5, 6, 4],
     form=["A", "A2", "B", "B2", "A", "A2", "B", "C"],
     rhythm=dict(A="x-------x---x---|x-------x-------",
                 B="x---x---x-------|x-----------x---",
                 C="x-------x---x---|x-----x-----x---"),
     mel_deg=7, mel_span=5,
     bass=["R-----R-R-------", "R-----R-R---a---"], bass_oct=-2,
     chords=dict(rhythm=["xoxxxoxxxoxxxoxx"], center=57, octaves=2, order="updown"),
     parts=["lead", "harm", "bass"], harm_iv=-2,
     inst=dict(lead=S(wave="vox", a=0.06, d=0.3, s=0.9, vib=0.2, vib_rate=5.0, vib_delay=0.2, r=0.25, gate=0.95),
               harm=S(wave="vox", a=0.08, d=0.3, s=0.9, vib=0.15, vib_rate=4.6, vib_delay=0.25, r=0.25, gate=0.95),
               bass=S(wave="fsaw", cut=300, cut_env=700, cut_decay=0.1, s=0.8, gate=0.9, r=0.08, octave=0.5),
               chords=S(wave="fsaw", cut=900, cut_env=1400, cut_decay=0.04, a=0.003, d=0.06, s=0.3, gate=0.7, r=0.03)),
     mix=dict(lead=M(0.42, 0.1, 0.35), harm=M(0.26, -0.2, 0.35),
              bass=M(0.42, 0.0, 0.0, lp=900), chords=M(0.15, -0.1, 0.15)),
     rev_time=2.0, rev_damp=4000,
     kit=dict(taiko=dict(mix=M(0.45, 0.0, 0.25)),
              hi=dict(kind="taiko", mix=M(0.3, 0.3, 0.2), f0=210, f1=140, decay=0.12),
              rim=dict(mix=M(0.16, -0.35, 0.1))),
     drums=dict(taiko=["x.....x.x.......", "x.....x.x.....x."], hi=["....x.......x.xx"],
                rim=["..x...x...x...x."]),
     fill=dict(taiko="x.x.x.x.x.x.xxxx", hi="x...x...xxxxXXXX"),
     mute=dict(harm=[8, 9]))

# Stage 14, shadow: slow G phrygian in 3/4, a lonely wavering sine and distant bells.
tune(name="koregaanokiminanoka", seed=114, root=67, mode="phrygian", bpm=72, bars=8, steps=12,
     strong=(0, 4, 8),
     prog=[0, 1, 0, 1, 5, 1, 6, 0],
     form=["A", "B", "A2", "C"],
     rhythm=dict(A="x-----x-----|x-----------",
                 B="x---x---x---|x-----------",
                 C="x-----x---x-|x-------...."),
     mel_deg=5, mel_span=4,
     bass=["R-----------"], bass_oct=-2,
     chords=dict(rhythm=["x...........", "......x....."], center=79, octaves=2, order="skip"),
     parts=["lead", "bass"],
     inst=dict(lead=S(wave="sine", a=0.15, d=0.5, s=0.8, r=0.5, vib=0.3, vib_rate=3.2, vib_delay=0.25, gate=0.9),
               bass=S(wave="tri", a=0.3, s=0.9, r=0.8, gate=0.95),
               chords=S(wave="fm", ratio=3.5, index=1.2, idecay=0.15, a=0.003, d=1.0, s=0.0, r=0.8, gate=1.0)),
     mix=dict(lead=M(0.42, 0.0, 0.55), bass=M(0.3, 0.0, 0.2, lp=600),
              chords=M(0.14, -0.3, 0.6, echo_steps(72, 3, 0.45, 0.35))),
     rev_time=3.2, rev_damp=3000,
     kit=dict(kick=dict(mix=M(0.6, 0.0, 0.3), f0=80, f1=38, decay=0.3, click=0.0, lp=300)),
     drums=dict(kick=["x...........", "", "x.....x.....", ""]))

TUNE_NAMES = {t["name"] for t in TUNES}


# ---------------------------------------------------------------------------
# Effects and jingles.

def fall():
    """A quick drop: a whistle sliding from 1.4 kHz down to 330 Hz in a
    quarter of a second, then a small low plop, all over within 0.38 s, so
    that many falls in a row (stage 14's ghosts) stay a run of distinct drops."""
    n = int(0.38 * SR)
    t = np.arange(n) / SR
    x = np.clip(t / 0.25, 0.0, 1.0)
    f = 1400.0 * (330.0 / 1400.0) ** (x ** 1.2) * 2.0 ** (0.1 * np.sin(TAU * 14.0 * t) / 12.0)
    ph = np.cumsum(f) / SR
    amp = np.sin(0.5 * np.pi * np.minimum(t / 0.004, 1.0)) * (1.0 - 0.45 * x) * np.clip((0.27 - t) / 0.04, 0.0, 1.0)
    whistle = (np.sin(TAU * ph) + 0.12 * np.sin(TAU * 2 * ph)) * amp
    t2 = np.clip(t - 0.235, 0.0, None)
    on = t >= 0.235
    fth = 55.0 + 90.0 * np.exp(-t2 / 0.02)
    plop = np.sin(TAU * np.cumsum(np.where(on, fth, 0.0)) / SR) * np.exp(-t2 / 0.035)
    plop += 0.4 * filt(noise(n, 3), lowpass_gain(700, 2)) * np.exp(-t2 / 0.015)
    y = whistle + 0.8 * plop * on * np.minimum(t2 / 0.002, 1.0)
    fade = int(0.06 * SR)
    y[-fade:] *= np.linspace(1.0, 0.0, fade) ** 2
    return level_effect(y, "fall06.wav")


def metal():
    """Hit: a short dry knock. A low thock with a little pitch drop, three
    wooden modes and a soft click, all gone within a tenth of a second, so
    that dozens a second stay separate knocks."""
    n = int(0.09 * SR)
    t = np.arange(n) / SR
    f = 150.0 * (1.0 + 0.8 * np.exp(-t / 0.007))
    y = 0.45 * np.sin(TAU * np.cumsum(f) / SR) * np.exp(-t / 0.009)
    for freq, g, dec in ((660.0, 0.45, 0.0035), (1450.0, 0.22, 0.0025), (2450.0, 0.1, 0.0018)):
        y += g * np.sin(TAU * freq * t + 0.5) * np.exp(-t / dec)
    y += 0.9 * filt(noise(n, 5), band_gain(450, 2600, 2)) * np.exp(-t / 0.004)
    y *= np.minimum(t / 0.0005, 1.0)
    y[-int(0.02 * SR):] *= np.linspace(1.0, 0.0, int(0.02 * SR))
    return level_effect(y, "metal03.wav")


def pi():
    """Menu click: a soft round blip, mostly one sine, over in 40 ms."""
    n = int(0.04 * SR)
    t = np.arange(n) / SR
    f = 1050.0 * (1.0 + 0.06 * np.exp(-t / 0.008))
    ph = np.cumsum(f) / SR
    y = np.sin(TAU * ph) + 0.08 * np.sin(TAU * 2 * ph)
    env = np.sin(0.5 * np.pi * np.minimum(t / 0.002, 1.0)) ** 2 * np.exp(-t / 0.009)
    env *= np.clip((0.04 - t) / 0.01, 0.0, 1.0)
    return level_effect(y * env, "pi77.wav")


def warp():
    """Rising sweep through a moving flanger, a little sparkle on top."""
    n = int(0.78 * SR)
    t = np.arange(n) / SR
    x = t / 0.78
    f = 140.0 * (2600.0 / 140.0) ** (x ** 1.3)
    ph = np.cumsum(f) / SR
    src = 0.6 * saw(ph, f / SR) + 0.4 * pulse(ph * 1.005, f / SR * 1.005, 0.3)
    sparkle = np.sin(TAU * 2.0 * ph + 1.5 * np.sin(TAU * 3.0 * ph)) * x ** 2
    src = src + 0.35 * sparkle
    env = np.minimum(t / 0.03, 1.0) * np.clip((0.78 - t) / 0.2, 0.0, 1.0) ** 1.5
    out = []
    for ch, off in ((0, 0.0), (1, 1.8)):
        d = (0.0006 + 0.0035 * (0.5 + 0.5 * np.sin(TAU * 3.5 * t + off))) * SR
        delayed = np.interp(np.arange(n) - d, np.arange(n), src, left=0.0)
        out.append((src + delayed) * env)
    y = np.stack(out, axis=1)
    y = np.stack([filt(y[:, c], lowpass_gain(6000, 2)) for c in range(2)], axis=1)
    return level_effect(y, "warp03.mp3")


def jingle(notes, length, rev_time, seed):
    """notes: list of (instrument, start s, midi, dur s, vel, pan, gain, rev);
    drums as (shot, start, pan, gain, rev)."""
    L = int(length * SR)
    parts = []
    for item in notes:
        if len(item) == 5:
            shot, at, p, g, rv = item
            parts.append(dict(events=[(int(at * SR), 0, 0, 1.0)], render=(lambda e, s=shot: s),
                              gain=g, pan=p, rev=rv))
        else:
            ins, at, m, d, v, p, g, rv = item
            parts.append(dict(events=[(int(at * SR), m, d, v)],
                              render=(lambda e, ins=ins, s=seed: render_note(ins, e[1], e[2], e[3], s)),
                              gain=g, pan=p, rev=rv))
    y = mix_parts(parts, L, False, rev_time, 5000, seed)
    fade = int(0.25 * SR)
    y[-fade:] *= np.linspace(1.0, 0.0, fade)[:, None] ** 2
    return normalise(y, MUSIC_PEAK_DB, JINGLE_RMS_DB)


def fanfare():
    beat = 60.0 / 150.0
    brass = inst(wave="fsaw", cut=1500, cut_env=3000, cut_decay=0.1, a=0.015, d=0.2, s=0.8, r=0.25, vib=0.15,
                 vib_delay=0.3, gate=0.95)
    low = inst(wave="fsaw", cut=900, cut_env=1200, cut_decay=0.1, a=0.02, s=0.8, r=0.3, gate=0.95)
    bass = inst(wave="tri", s=0.9, r=0.2, gate=0.9)
    N = []
    # pickup triplets, then the call and a held chord
    line = [(0, 67, 64, 1 / 3), (1 / 3, 67, 64, 1 / 3), (2 / 3, 67, 64, 1 / 3), (1, 72, 67, 0.75),
            (1.75, 67, 64, 0.25), (2, 72, 67, 0.5), (2.5, 76, 72, 0.5), (3, 79, 76, 0.5),
            (3.5, 76, 72, 0.25), (3.75, 79, 76, 0.25), (4, 84, 76, 3.0)]
    for b, m, h, d in line:
        N.append((brass, b * beat, m, d * beat, 0.9, 0.1, 0.45, 0.25))
        N.append((low, b * beat, h, d * beat, 0.8, -0.25, 0.22, 0.25))
    for m in (60, 64, 67):
        N.append((low, 4 * beat, m, 3.0 * beat, 0.7, 0.3, 0.18, 0.3))
    for b, m, d in ((1, 48, 1), (2, 43, 1), (3, 48, 1), (4, 36, 3)):
        N.append((bass, b * beat, m, d * beat, 0.9, 0.0, 0.5, 0.0))
    snare = drum("snare", 21, decay=0.09, body=0.4)
    kick = drum("kick", 22, f0=140, decay=0.15)
    crash = drum("crash", 23, decay=0.7)
    for b in (1, 2, 3):
        N.append((kick, b * beat, 0.0, 0.6, 0.0))
    for i in range(8):
        N.append((snare, (3 + i * 0.125) * beat, 0.0, 0.15 + 0.03 * i, 0.15))
    N.append((kick, 4 * beat, 0.0, 0.7, 0.0))
    N.append((crash, 4 * beat, -0.2, 0.35, 0.2))
    return jingle(N, 3.3, 1.6, 31)


def gameover():
    beat = 60.0 / 96.0
    lead = inst(wave="tri", a=0.02, d=0.3, s=0.8, r=0.3, vib=0.2, vib_rate=5.0, vib_delay=0.15, gate=0.95)
    pad = inst(wave="supersaw", detune=12, a=0.15, d=0.6, s=0.7, r=0.5, gate=0.95)
    bass = inst(wave="sine", a=0.02, s=0.9, r=0.4, gate=0.95)
    N = []
    for b, m, d in ((0, 76, 1), (1, 72, 1), (2, 69, 1), (3, 68, 0.5), (3.5, 69, 2)):
        N.append((lead, b * beat, m, d * beat, 0.9, 0.0, 0.5, 0.3))
    chords = ((0, (64, 69, 72), 1), (1, (65, 69, 72), 1), (2, (62, 65, 69), 1), (3, (64, 68, 71), 0.5),
              (3.5, (57, 64, 69, 72), 2))
    for b, ms, d in chords:
        for m in ms:
            N.append((pad, b * beat, m, d * beat, 0.6, 0.0, 0.07, 0.4))
    for b, m, d in ((0, 45, 1), (1, 41, 1), (2, 38, 1), (3, 40, 0.5), (3.5, 33, 2)):
        N.append((bass, b * beat, m, d * beat, 0.9, 0.0, 0.45, 0.1))
    return jingle(N, 3.8, 2.0, 32)


EFFECTS = {
    "fall06.wav": fall,
    "metal03.wav": metal,
    "pi77.wav": pi,
    "warp03.mp3": warp,
    "fanfare01.mp3": fanfare,
    "gameover03.mp3": gameover,
}


def main(argv):
    if not os.path.isdir(DATA):
        sys.exit("run from the repository root (no %s/ here)" % DATA)
    want = set(argv)
    known = {os.path.splitext(k)[0] for k in EFFECTS} | TUNE_NAMES
    unknown = want - known
    if unknown:
        sys.exit("unknown: " + " ".join(sorted(unknown)))
    for fname, fn in EFFECTS.items():
        if want and os.path.splitext(fname)[0] not in want:
            continue
        path = os.path.join(DATA, fname)
        y = fn()
        if fname.endswith(".wav"):
            write_wav(path, y)
        else:
            write_mp3(path, y)
        print(path)
    for cfg in TUNES:
        if want and cfg["name"] not in want:
            continue
        path = os.path.join(DATA, cfg["name"] + ".mp3")
        write_mp3(path, render_tune(cfg), loop=True)
        print(path)


if __name__ == "__main__":
    main(sys.argv[1:])
