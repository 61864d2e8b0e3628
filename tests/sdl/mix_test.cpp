// The mixer's voices and limiter, driven through the post-mix hook without a
// device: where plays start, fades at cuts and volume changes, varied copies,
// exact loops, and a sum that never reaches full scale.
#include "sdl_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

const int kRate = 44100;

// ---- the limiter ------------------------------------------------------------

std::vector<float> Limited(const std::vector<float>& in, zv::Limiter& limiter) {
    std::vector<float> out = in;
    for (size_t at = 0; at < out.size(); at += 1024)
        limiter.Process(out.data() + at, std::min<size_t>(512, (out.size() - at) / 2));
    return out;
}

// Stereo frames of `f(t)` (t in seconds) for `seconds`.
template <typename F>
std::vector<float> Stereo(double seconds, F f) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate) * 2);
    for (size_t i = 0; i < s.size(); i += 2) s[i] = s[i + 1] = static_cast<float>(f(double(i / 2) / kRate));
    return s;
}

TEST(Limiter, ASignalUnderTheThresholdComesOutUntouchedOnlyLater) {
    zv::Limiter limiter;
    limiter.Reset(kRate, 2);
    const auto in = Stereo(0.5, [](double t) { return 0.95 * std::sin(2 * M_PI * 440 * t); });
    const auto out = Limited(in, limiter);
    const size_t delay = static_cast<size_t>(limiter.Delay()) * 2;
    ASSERT_GT(delay, 0u);
    for (size_t i = 0; i < delay; ++i) ASSERT_EQ(out[i], 0.0f);
    for (size_t i = delay; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - delay]) << "sample " << i;
    EXPECT_EQ(limiter.LowestGain(), 1.0f);
}

TEST(Limiter, NothingOverTheThresholdComesOut) {
    const struct {
        const char* what;
        double (*f)(double);
    } cases[] = {
        {"a sine four times full scale", [](double t) { return 4.0 * std::sin(2 * M_PI * 200 * t); }},
        {"lone spikes of 10 on silence", [](double t) { return std::fmod(t, 0.05) < 1.0 / kRate ? 10.0 : 0.0; }},
        {"square bursts at twice full scale over a quiet tone",
         [](double t) { return (std::fmod(t, 0.1) < 0.01 ? 2.0 : 0.3) * (std::sin(2 * M_PI * 1000 * t) > 0 ? 1 : -1); }},
        {"a sweep at 1.5 rising to the top", [](double t) { return 1.5 * std::sin(2 * M_PI * (100 + 20000 * t) * t); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zv::Limiter limiter;
        limiter.Reset(kRate, 2);
        const auto out = Limited(Stereo(1.0, c.f), limiter);
        float peak = 0.0f;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, zv::Limiter::kThreshold * 1.00001f);
        EXPECT_GT(peak, 0.9f * zv::Limiter::kThreshold);  // brought down to the threshold, not far below
    }
}

// After a lone peak the gain comes back smoothly (never down again), is
// nearly whole within half a second and wholly so later: no pumping on the
// steady sound that follows, and nothing left over.
TEST(Limiter, TheGainComesBackSmoothlyAfterAPeak) {
    zv::Limiter limiter;
    limiter.Reset(kRate, 2);
    const auto in = Stereo(2.5, [](double t) { return t >= 0.1 && t < 0.1 + 1.0 / kRate ? 3.0 : 0.5; });
    const auto out = Limited(in, limiter);
    const size_t delay = static_cast<size_t>(limiter.Delay()) * 2;
    const size_t peak = static_cast<size_t>(0.1 * kRate) * 2 + delay;
    float gain = 0.0f;
    for (size_t i = peak + 2; i < out.size(); i += 2) {
        const float now = out[i] / 0.5f;
        ASSERT_GE(now, gain - 1e-6f) << "the gain went down again " << (i - peak) / 2 << " frames after the peak";
        gain = now;
    }
    EXPECT_GT(out[peak + kRate], 0.5f * 0.99f) << "half a second after the peak";
    EXPECT_EQ(out.back(), 0.5f) << "two seconds after the peak";
}

// ---- the voices, through the hook -------------------------------------------------

class Mixer : public ::testing::Test {
protected:
    void SetUp() override { zv::MixOpen(kRate, 2); }
    void TearDown() override { zv::MixClose(); }

    // `frames` frames of the mix, left channel, in hook-sized pieces.
    static std::vector<int> Mix(size_t frames) {
        std::vector<Sint16> out(frames * 2);
        for (size_t at = 0; at < frames; at += 512) {
            const size_t n = std::min<size_t>(512, frames - at);
            zv::MixHook(nullptr, reinterpret_cast<Uint8*>(out.data() + at * 2), static_cast<int>(n * 4));
        }
        std::vector<int> left(frames);
        for (size_t i = 0; i < frames; ++i) left[i] = out[i * 2];
        return left;
    }

    // Frames of a constant level, and of a ramp 0, 1, 2, ...
    static std::vector<Sint16> Level(size_t frames, Sint16 v) { return std::vector<Sint16>(frames * 2, v); }
    static std::vector<Sint16> Ramp(size_t frames) {
        std::vector<Sint16> s(frames * 2);
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<Sint16>(i / 2 + 1);
        return s;
    }

    static size_t FirstSound(const std::vector<int>& m) {
        return static_cast<size_t>(std::find_if(m.begin(), m.end(), [](int v) { return v != 0; }) - m.begin());
    }
};

// Each play starts after a delay of its own, anywhere within a frame of the
// game (never on a fixed grid), and then plays the sound as recorded.
TEST_F(Mixer, PlaysStartAtTheirOwnMomentsWithinAFrame) {
    const auto sound = Level(4000, 8000);
    const int voice = zv::MixNewVoice();
    const size_t latency = static_cast<size_t>(zv::MixLatency());
    std::set<size_t> starts;
    for (int play = 0; play < 60; ++play) {
        zv::MixPlay(voice, sound.data(), 4000, 0, 128, false);
        const auto m = Mix(6000);
        const size_t start = FirstSound(m);
        ASSERT_GE(start, latency);
        ASSERT_LT(start - latency, static_cast<size_t>(zv::MixMaxStartDelay()));
        for (size_t i = start; i < start + 4000; ++i) ASSERT_EQ(m[i], 8000) << "frame " << i - start;
        ASSERT_EQ(m[start + 4000], 0);
        starts.insert(start - latency);
    }
    EXPECT_GE(starts.size(), 50u);
    EXPECT_GT(*starts.rbegin() - *starts.begin(), static_cast<size_t>(zv::MixMaxStartDelay()) / 2);
    EXPECT_GT(zv::MixMaxStartDelay(), kRate * 15 / 1000);  // spread over most of a 17 ms frame
}

// A copy asked to vary differs a little in level (and pitch), within 1 dB.
TEST_F(Mixer, VariedCopiesDifferALittle) {
    const auto sound = Level(4000, 8000);
    const int voice = zv::MixNewVoice();
    std::set<int> levels;
    for (int play = 0; play < 20; ++play) {
        zv::MixPlay(voice, sound.data(), 4000, 0, 128, true);
        const auto m = Mix(6000);
        const int level = m[FirstSound(m) + 1000];
        ASSERT_GE(level, 8000 * 0.891);
        ASSERT_LE(level, 8000 * 1.123);
        levels.insert(level);
    }
    EXPECT_GE(levels.size(), 10u);
}

// A looping play without variation repeats the sound sample for sample.
TEST_F(Mixer, LoopsAreSampleExact) {
    const auto sound = Ramp(1000);
    const int voice = zv::MixNewVoice();
    zv::MixPlay(voice, sound.data(), 1000, -1, 128, false);
    const auto m = Mix(10000);
    const size_t start = FirstSound(m);
    for (size_t i = start; i < m.size(); ++i) ASSERT_EQ(m[i], int((i - start) % 1000) + 1) << "frame " << i;
}

// Every cut ends with a short fade: a stop, a new play on a voice still
// sounding (while the new play starts), a volume change; none jumps.
TEST_F(Mixer, CutsAndVolumeChangesFadeInsteadOfJumping) {
    const auto loud = Level(100000, 20000);
    const auto soft = Level(100000, 5000);
    const int fade = zv::MixFadeFrames();
    EXPECT_GE(fade, kRate * 4 / 1000);
    EXPECT_LE(fade, kRate * 10 / 1000);
    const int most = 20000 / fade + 2;  // the largest step of a fade from 20000

    const struct {
        const char* what;
        void (*cut)(int voice, const Sint16* soft);
        int after;  // the level once the fade is over
    } cases[] = {
        {"a stop", [](int voice, const Sint16*) { zv::MixStop(voice); }, 0},
        {"a new play on the voice", [](int voice, const Sint16* s) { zv::MixPlay(voice, s, 100000, 0, 128, false); },
         5000},
        {"the volume to 0", [](int voice, const Sint16*) { zv::MixVolume(voice, 0); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int voice = zv::MixNewVoice();
        zv::MixPlay(voice, loud.data(), 100000, -1, 128, false);
        auto m = Mix(3000);
        ASSERT_EQ(m.back(), 20000);
        c.cut(voice, soft.data());
        m = Mix(3000);
        int previous = 20000;
        for (size_t i = 0; i < m.size(); ++i) {
            ASSERT_LE(std::abs(m[i] - previous), std::max(most, 5001)) << "frame " << i;
            if (previous > 5000 && m[i] < 5000) {
                ASSERT_LE(previous - m[i], most) << "frame " << i;
            }
            previous = m[i];
        }
        EXPECT_EQ(m.back(), c.after);
        zv::MixFree(voice);
        Mix(1000);
    }
}

// Letting a voice go stops it and its fading tail at once: the buffer can
// be freed right after (the sanitizer build watches the reads).
TEST_F(Mixer, AVoiceLetGoStopsAtOnceWithItsTail) {
    std::vector<Sint16>* sound = new std::vector<Sint16>(Level(100000, 8000));
    const int voice = zv::MixNewVoice();
    zv::MixPlay(voice, sound->data(), 100000, -1, 128, false);
    Mix(2000);
    zv::MixStop(voice);
    zv::MixFree(voice);
    delete sound;
    const auto m = Mix(2000);
    for (size_t i = static_cast<size_t>(zv::MixLatency()); i < m.size(); ++i) ASSERT_EQ(m[i], 0) << "frame " << i;
    EXPECT_FALSE(zv::MixBusy(voice));
}

// Forty voices of full-scale sound: the sum stays off full scale.
TEST_F(Mixer, ACrowdAtFullVolumeNeverReachesFullScale) {
    std::vector<Sint16> knock(8000 * 2);
    for (size_t i = 0; i < knock.size(); ++i)
        knock[i] = static_cast<Sint16>(32767 * std::exp(-double(i / 2) / 2000) * ((i / 2 / 20) % 2 ? 1 : -1));
    std::vector<int> voices;
    int peak = 0;
    for (int round = 0; round < 10; ++round) {
        for (int v = 0; v < 40; ++v) {
            if (round == 0) voices.push_back(zv::MixNewVoice());
            zv::MixPlay(voices[static_cast<size_t>(v)], knock.data(), 8000, 0, 128, v % 3 != 0);
        }
        for (int v : Mix(2000)) peak = std::max(peak, std::abs(v));
    }
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 30000);
}

}  // namespace
