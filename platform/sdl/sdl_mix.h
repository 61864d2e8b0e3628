// The mix: every play of a sound is a voice of our own, mixed in floating
// point in SDL_mixer's post-mix hook and brought to the device's signed
// 16-bit samples through a look-ahead peak limiter, so that no number of
// sounds at any volume reaches full scale.
//
// A play starts after a short delay of its own, anywhere within a frame, so
// that the starts of a crowd of effects keep to no grid of mixer buffers or
// frames; a copy started while another copy of the same sound still sounds
// also gets a slightly different pitch and level, so that copies never add
// up into one louder copy. The variation comes from the mixer's own
// generator, never from the game's. A cut (a stop, a new play on a voice
// still sounding) fades the old play out over a few milliseconds on a tail
// of its own while the new play starts; volume changes glide over as long.
#ifndef ZENTROVAR_SDL_MIX_H
#define ZENTROVAR_SDL_MIX_H

#include <SDL.h>

#include <cstddef>
#include <vector>

namespace zv {

// Look-ahead peak limiter on interleaved float samples (full scale 1). The
// gain that a peak needs is reached, along a short ramp, before the peak
// comes out, and comes back slowly after it, so nothing above kThreshold
// ever comes out and a signal below it passes untouched, kLookAheadMs late.
struct Limiter {
    static constexpr float kThreshold = 0.966f;  // -0.3 dBFS
    static constexpr float kLookAheadMs = 2.0f;
    static constexpr float kReleaseMs = 100.0f;

    void Reset(int rate, int channels);
    // Limits `frames` frames in place: what comes out is what went in
    // Delay() frames before, times the gain.
    void Process(float* samples, size_t frames);
    int Delay() const { return look_; }
    float LowestGain() const { return lowest_; }  // since the reset

private:
    int channels_ = 2;
    int look_ = 1;
    float keep_ = 0.0f;     // per frame, of the way still to go back to 1
    size_t at_ = 0;         // position in delayed_ and held_
    size_t wantAt_ = 0;     // position in wanted_
    std::vector<float> delayed_;  // look_ frames of input
    std::vector<float> wanted_;   // the gains the last look_ inputs need
    std::vector<float> held_;     // the last look_ gains before smoothing
    double heldSum_ = 0.0;
    int sinceWanted_ = 0;   // frames since one wanted less than 1, up to look_ + 1
    int sinceReduced_ = 0;  // frames since the gain was under 1, up to look_
    float cut_ = 0.0f;  // 1 - gain_
    float gain_ = 1.0f;
    float lowest_ = 1.0f;
};

// The voices. A voice plays one buffer of interleaved signed 16-bit frames
// in the device's format; the buffer must stay until the voice is stopped
// with MixHalt or MixFree. All of these are for the main thread; the hook
// runs on the audio thread.
void MixOpen(int rate, int channels);
void MixClose();
// SDL_mixer's post-mix hook: adds the voices to the stream (signed 16-bit
// samples of the device) and limits it.
void SDLCALL MixHook(void* unused, Uint8* stream, int bytes);

// A new silent voice.
int MixNewVoice();
// Stops the voice at once, with its tails, and lets it go.
void MixFree(int voice);
// Starts `frames` frames of `samples` on the voice, looping forever when
// `loops` is -1, at volume 0 to 128 (128: as recorded). A play still
// sounding on the voice fades out. `vary`: a slightly different copy.
void MixPlay(int voice, const Sint16* samples, size_t frames, int loops, int volume, bool vary);
// Fades out what the voice plays.
void MixStop(int voice);
// Stops the voice at once, with its tails (the buffer is about to go).
void MixHalt(int voice);
void MixVolume(int voice, int volume);
// The voice plays, or waits for its start (a fading tail does not count).
bool MixBusy(int voice);

// The samples and frames of the first voice that plays or waits for its
// start; null when none does.
const Sint16* MixPlaying(size_t* frames);

// Frames: the longest delay before a play starts, a fade at a cut, and the
// limiter's delay.
int MixMaxStartDelay();
int MixFadeFrames();
int MixLatency();

}  // namespace zv

#endif
