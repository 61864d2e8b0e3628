// The mix: our own voices in floating point, a limiter on the sum, and the
// device's 16-bit samples out of SDL_mixer's post-mix hook. See sdl_mix.h.
#include "sdl_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace zv {

void Limiter::Reset(int rate, int channels) {
    channels_ = std::max(1, channels);
    look_ = std::max(1, static_cast<int>(std::lround(rate * kLookAheadMs / 1000.0f)));
    keep_ = static_cast<float>(std::exp(-1000.0 / (kReleaseMs * std::max(rate, 1))));
    at_ = 0;
    wantAt_ = 0;
    delayed_.assign(static_cast<size_t>(look_) * static_cast<size_t>(channels_), 0.0f);
    // A frame leaves look_ frames after it came in, under the mean of the
    // last look_ gains; each of those must cover its peak, so each is the
    // least that the last look_ + 1 frames want.
    wanted_.assign(static_cast<size_t>(look_) + 1, 1.0f);
    held_.assign(static_cast<size_t>(look_), 1.0f);
    heldSum_ = look_;
    sinceWanted_ = look_ + 1;
    sinceReduced_ = look_;
    cut_ = 0.0f;
    gain_ = 1.0f;
    lowest_ = 1.0f;
}

void Limiter::Process(float* samples, size_t frames) {
    const size_t channels = static_cast<size_t>(channels_);
    for (size_t f = 0; f < frames; ++f) {
        float* x = samples + f * channels;
        float peak = 0.0f;
        for (size_t c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(x[c]));
        const float wanted = peak > kThreshold ? kThreshold / peak : 1.0f;
        wanted_[wantAt_] = wanted;
        wantAt_ = (wantAt_ + 1) % wanted_.size();
        sinceWanted_ = wanted < 1.0f ? 0 : std::min(sinceWanted_ + 1, look_ + 1);
        // Down at once to what the coming peaks want, back up slowly (and
        // whole again once nearly so). While nothing wants less than 1, as
        // at ordinary levels, nothing needs looking at.
        const float least =
            sinceWanted_ > look_ ? 1.0f : *std::min_element(wanted_.begin(), wanted_.end());
        // (Kept as the distance from 1, which shrinks to nothing; the gain
        // itself would stall an ulp's worth short of 1.)
        cut_ = std::max(1.0f - least, cut_ * keep_);
        if (cut_ < 1e-6f) cut_ = 0.0f;
        gain_ = 1.0f - cut_;
        sinceReduced_ = gain_ < 1.0f ? 0 : std::min(sinceReduced_ + 1, look_);
        heldSum_ += gain_ - held_[at_];
        held_[at_] = gain_;
        if (sinceReduced_ >= look_) heldSum_ = look_;  // no rounding left over
        const float gain = std::min(1.0f, static_cast<float>(heldSum_ / look_));
        lowest_ = std::min(lowest_, gain);
        float* d = &delayed_[at_ * channels];
        for (size_t c = 0; c < channels; ++c) {
            const float out = d[c] * gain;
            d[c] = x[c];
            x[c] = out;
        }
        at_ = (at_ + 1) % held_.size();
    }
}

namespace {

const uint64_t kUnit = uint64_t(1) << 32;  // one frame in a voice's position
const float kFadeMs = 6.0f;    // a cut fades out over this long
const float kGlideMs = 6.0f;   // a volume change, from silence to full, over this long
const float kFrameMs = 17.0f;  // a start falls anywhere within a frame of the game
const float kPitchSemitones = 0.4f;  // a varied copy: up to this much higher or lower
const float kLevelDb = 1.0f;         // and up to this much louder or softer
const size_t kMaxTails = 64;
const float kFullScale = 32768.0f;

struct Voice {
    const Sint16* data = nullptr;
    size_t frames = 0;
    uint64_t pos = 0;  // frames, 32.32 fixed point
    uint64_t step = kUnit;
    int loops = 0;     // -1: forever
    int delay = 0;     // frames of silence before the start
    float gain = 0.0f;    // now, gliding towards `target`
    float target = 0.0f;  // the volume, 0 to 1
    float level = 1.0f;   // a varied copy's level
    int fade = 0;         // frames left of a fade-out; 0: none
    int owner = -1;       // a tail: the voice it was cut from
    bool used = false;    // a voice that someone holds
    bool on = false;      // playing, or waiting for its start
};

std::mutex g_lock;  // the voices, between the main thread and the hook
bool g_open = false;
int g_rate = 44100;
int g_channels = 2;
int g_fadeFrames = 1;
int g_maxDelay = 1;
float g_glideStep = 1.0f;
std::vector<Voice> g_voices;
std::vector<int> g_free;
std::vector<Voice> g_tails;
std::vector<float> g_sum;
Limiter g_limiter;
uint64_t g_random = 0;

// The mixer's own generator (xorshift64*), for the main thread only.
uint64_t Next() {
    g_random ^= g_random >> 12;
    g_random ^= g_random << 25;
    g_random ^= g_random >> 27;
    return g_random * 2685821657736338717ULL;
}

// Uniform in [0, 1).
float Uniform() { return static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24); }

// What the voice plays, heard: started, not just waiting.
bool Sounding(const Voice& v) { return v.on && v.delay == 0 && v.data; }

// The voice's play goes on as a tail that fades out. Locked.
void Cut(Voice& v, int owner) {
    if (Sounding(v) && g_tails.capacity() > 0) {
        Voice tail = v;
        tail.fade = g_fadeFrames;
        tail.owner = owner;
        tail.used = false;
        if (g_tails.size() < kMaxTails) {
            g_tails.push_back(tail);
        } else {
            // The one nearest its end gives way.
            *std::min_element(g_tails.begin(), g_tails.end(),
                              [](const Voice& a, const Voice& b) { return a.fade < b.fade; }) = tail;
        }
    }
    v.on = false;
}

// Adds the voice to `sum`; false once it has ended.
bool Render(Voice& v, float* sum, size_t frames) {
    const size_t channels = static_cast<size_t>(g_channels);
    size_t f = 0;
    if (v.delay > 0) {
        const size_t wait = std::min(static_cast<size_t>(v.delay), frames);
        v.delay -= static_cast<int>(wait);
        f = wait;
    }
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    for (; f < frames; ++f) {
        if (v.pos >= end) {
            if (v.loops == 0) return false;
            v.pos -= end;
            if (v.loops > 0) --v.loops;
        }
        if (v.gain != v.target) {
            v.gain = v.gain < v.target ? std::min(v.target, v.gain + g_glideStep)
                                       : std::max(v.target, v.gain - g_glideStep);
        }
        float g = v.gain * v.level / kFullScale;
        if (v.fade > 0) {
            g *= static_cast<float>(v.fade) / static_cast<float>(g_fadeFrames);
            if (--v.fade == 0) return false;
        }
        const size_t i = static_cast<size_t>(v.pos >> 32);
        const Sint16* a = v.data + i * channels;
        float* out = sum + f * channels;
        if (v.step == kUnit) {
            for (size_t c = 0; c < channels; ++c) out[c] += a[c] * g;
        } else {
            // Between two frames; past the last one comes the first again
            // (looping) or silence.
            const float t = static_cast<float>(v.pos & (kUnit - 1)) / static_cast<float>(kUnit);
            const Sint16* b = i + 1 < v.frames ? a + channels : v.loops != 0 ? v.data : nullptr;
            for (size_t c = 0; c < channels; ++c) {
                const float next = b ? b[c] : 0.0f;
                out[c] += (a[c] + (next - a[c]) * t) * g;
            }
        }
        v.pos += v.step;
    }
    return true;
}

}  // namespace

void MixOpen(int rate, int channels) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_rate = std::max(rate, 1);
    g_channels = std::max(channels, 1);
    g_fadeFrames = std::max(1, static_cast<int>(std::lround(g_rate * kFadeMs / 1000.0f)));
    g_maxDelay = std::max(1, static_cast<int>(std::lround(g_rate * kFrameMs / 1000.0f)));
    g_glideStep = 1000.0f / (kGlideMs * static_cast<float>(g_rate));
    g_voices.clear();
    g_free.clear();
    g_tails.clear();
    g_tails.reserve(kMaxTails);
    g_limiter.Reset(g_rate, g_channels);
    g_random = static_cast<uint64_t>(SDL_GetPerformanceCounter()) * 0x9E3779B97F4A7C15ULL | 1;
    g_open = true;
}

void MixClose() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_open = false;
    g_voices.clear();
    g_free.clear();
    g_tails.clear();
    std::vector<float>().swap(g_sum);
}

void SDLCALL MixHook(void*, Uint8* stream, int bytes) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_open || !stream || bytes <= 0) return;
    const size_t channels = static_cast<size_t>(g_channels);
    const size_t frames = static_cast<size_t>(bytes) / sizeof(Sint16) / channels;
    const size_t n = frames * channels;
    Sint16* out = reinterpret_cast<Sint16*>(stream);
    if (g_sum.size() < n) g_sum.resize(n);
    float* sum = g_sum.data();
    // What SDL_mixer mixed itself (nothing, as we use none of its
    // channels), then ours.
    for (size_t i = 0; i < n; ++i) sum[i] = out[i] / kFullScale;
    for (Voice& v : g_voices) {
        if (v.on && v.data && !Render(v, sum, frames)) v.on = false;
    }
    for (size_t t = 0; t < g_tails.size();) {
        if (Render(g_tails[t], sum, frames)) {
            ++t;
        } else {
            g_tails[t] = g_tails.back();
            g_tails.pop_back();
        }
    }
    g_limiter.Process(sum, frames);
    for (size_t i = 0; i < n; ++i) {
        const long v = std::lround(sum[i] * kFullScale);
        out[i] = static_cast<Sint16>(std::clamp(v, -32767L, 32766L));
    }
}

int MixNewVoice() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_open) return -1;
    int voice;
    if (!g_free.empty()) {
        voice = g_free.back();
        g_free.pop_back();
    } else {
        voice = static_cast<int>(g_voices.size());
        g_voices.emplace_back();
    }
    g_voices[static_cast<size_t>(voice)] = Voice();
    g_voices[static_cast<size_t>(voice)].used = true;
    return voice;
}

namespace {

Voice* Held(int voice) {
    if (voice < 0 || static_cast<size_t>(voice) >= g_voices.size()) return nullptr;
    Voice& v = g_voices[static_cast<size_t>(voice)];
    return v.used ? &v : nullptr;
}

void HaltLocked(int voice) {
    if (Voice* v = Held(voice)) v->on = false;
    g_tails.erase(std::remove_if(g_tails.begin(), g_tails.end(), [voice](const Voice& t) { return t.owner == voice; }),
                  g_tails.end());
}

}  // namespace

void MixFree(int voice) {
    std::lock_guard<std::mutex> hold(g_lock);
    Voice* v = Held(voice);
    if (!v) return;
    HaltLocked(voice);
    *v = Voice();
    g_free.push_back(voice);
}

void MixPlay(int voice, const Sint16* samples, size_t frames, int loops, int volume, bool vary) {
    if (!samples || frames == 0) return;
    // Drawn before the lock: the generator is the main thread's.
    const int delay = static_cast<int>(Uniform() * static_cast<float>(g_maxDelay));
    float pitch = 1.0f, level = 1.0f;
    if (vary) {
        pitch = std::exp2((2.0f * Uniform() - 1.0f) * kPitchSemitones / 12.0f);
        level = std::pow(10.0f, (2.0f * Uniform() - 1.0f) * kLevelDb / 20.0f);
    }
    std::lock_guard<std::mutex> hold(g_lock);
    Voice* v = Held(voice);
    if (!v) return;
    Cut(*v, voice);
    v->data = samples;
    v->frames = frames;
    v->pos = 0;
    v->step = static_cast<uint64_t>(std::llround(static_cast<double>(pitch) * static_cast<double>(kUnit)));
    v->loops = loops < 0 ? -1 : loops;
    v->delay = std::min(delay, g_maxDelay - 1);
    v->target = v->gain = std::clamp(volume, 0, 128) / 128.0f;
    v->level = level;
    v->fade = 0;
    v->on = true;
}

void MixStop(int voice) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (Voice* v = Held(voice)) Cut(*v, voice);
}

void MixHalt(int voice) {
    std::lock_guard<std::mutex> hold(g_lock);
    HaltLocked(voice);
}

void MixVolume(int voice, int volume) {
    std::lock_guard<std::mutex> hold(g_lock);
    Voice* v = Held(voice);
    if (!v) return;
    v->target = std::clamp(volume, 0, 128) / 128.0f;
    if (!Sounding(*v)) v->gain = v->target;
}

bool MixBusy(int voice) {
    std::lock_guard<std::mutex> hold(g_lock);
    const Voice* v = Held(voice);
    return v && v->on;
}

const Sint16* MixPlaying(size_t* frames) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (const Voice& v : g_voices) {
        if (v.used && v.on && v.data) {
            *frames = v.frames;
            return v.data;
        }
    }
    return nullptr;
}

int MixMaxStartDelay() { return g_maxDelay; }
int MixFadeFrames() { return g_fadeFrames; }
int MixLatency() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_limiter.Delay();
}

}  // namespace zv
