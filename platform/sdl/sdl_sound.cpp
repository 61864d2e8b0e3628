// Sounds: a handle holds one decoded buffer and its own few voices of our
// mixer (sdl_mix.cpp), its play buffers. Each play takes the next of them in
// turn, fading out what that voice was playing, so quick repeats overlap and
// the oldest gives way.
//
// The files are decoded into the device's format by sdl_sound_decode.cpp,
// MP3s on a worker thread; the main thread, polling once a frame and on every
// operation on the handle, takes the buffer over once the worker is done and
// starts the plays that were asked for in the meantime. The mixer then plays
// that buffer in place (no copy).
#include "platform.h"
#include "sdl_internal.h"
#include "sdl_mix.h"
#include "sdl_sound_decode.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const int kMaxBuffers = 16;
const int kNoPlay = INT_MIN;          // a play buffer with no play waiting

using zv::Decoding;
using zv::Kind;
using zv::Pcm;
using zv::Report;
using zv::Sniff;
using zv::StartDecoding;
using zv::Unreserve;
using zv::kMaxFileBytes;

bool g_audioOpen = false;
bool g_mp3Ready = false;  // libmpg123 is there

struct Sound {
    Uint8* pcm = nullptr;  // the decoded samples, in the device's format
    size_t frames = 0;     // how many of them play (0 while decoding)
    size_t pcmBytes = 0;   // allocated for them
    std::unique_ptr<Decoding> decoding;  // while the worker is on it
    std::vector<int> channels;  // the mixer's voices, one per buffer
    std::vector<int> pending;  // per buffer: the loops of a play waiting for the decoding, or kNoPlay
    size_t next = 0;           // the buffer the next play takes
    int volume = MIX_MAX_VOLUME;
};

std::unordered_map<int, Sound> g_sounds;
int g_nextHandle = 0;

// The sound owns the decoded buffer from now on.
void TakePcm(Sound& s, Pcm& p) {
    if (p.used < zv::g_frameBytes) return;
    s.frames = p.used / zv::g_frameBytes;
    s.pcm = p.data;
    s.pcmBytes = p.size;
    p.data = nullptr;
    p.size = 0;
}

// A copy started while another copy of the sound still sounds comes out a
// little different, so that the copies do not add up into one louder copy.
// A loop (a tune) always plays as recorded.
void Start(int channel, const Sound& s, int loops) {
    bool another = false;
    for (int c : s.channels) another = another || (loops == 0 && c != channel && zv::MixBusy(c));
    zv::MixPlay(channel, reinterpret_cast<const Sint16*>(s.pcm), s.frames, loops, s.volume, another);
}

// Once the worker is done, the sound takes its buffer and the plays that
// waited start.
void Settle(Sound& s) {
    if (!s.decoding || !s.decoding->done.load(std::memory_order_acquire)) return;
    Decoding& d = *s.decoding;
    if (d.pcm.cut) Report(d.path, d.pcm.cut);
    TakePcm(s, d.pcm);
    s.decoding.reset();
    for (size_t i = 0; i < s.channels.size(); ++i) {
        if (s.pending[i] != kNoPlay && s.frames > 0) Start(s.channels[i], s, s.pending[i]);
        s.pending[i] = kNoPlay;
    }
}

Sound* Lookup(int handle) {
    if (!g_audioOpen) return nullptr;
    auto it = g_sounds.find(handle);
    return it == g_sounds.end() ? nullptr : &it->second;
}

Sound* Find(int handle) {
    Sound* s = Lookup(handle);
    if (s) Settle(*s);
    return s;
}

bool TakeChannels(int n, std::vector<int>& out) {
    out.clear();
    for (int i = 0; i < n; ++i) {
        const int voice = zv::MixNewVoice();
        if (voice < 0) return false;
        out.push_back(voice);
    }
    return true;
}

void FreeSound(Sound& s) {
    for (int c : s.channels) zv::MixFree(c);  // at once, with its fading tails
    s.channels.clear();
    s.decoding.reset();  // stops and joins a worker still at it
    std::free(s.pcm);  // only now that the mixer is done with it
    Unreserve(s.pcmBytes);
    s.pcm = nullptr;
    s.frames = 0;
    s.pcmBytes = 0;
}

bool OpenDevice(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Signed 16-bit, which the mixer's hook writes. 512 frames: about 11 ms.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) == 0) return true;
    error = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

// A sound server may take the connection and never answer (a stuck
// PulseAudio): the device is opened on a thread of its own, and the game
// waits for it only so long, then plays silent. The thread is left to
// itself then; it touches nothing of ours but this, which it frees, and
// closes the device should it open after all.
const int kOpenSeconds = 3;

struct Opening {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    bool opened = false;
    std::string error;
};

int OpenOnThread(void* data) {
    Opening* o = static_cast<Opening*>(data);
    std::string error;
    const bool opened = OpenDevice(error);
    std::unique_lock<std::mutex> hold(o->lock);
    if (o->abandoned) {
        if (opened) {
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        hold.unlock();
        delete o;
        return 0;
    }
    o->opened = opened;
    o->error = error;
    o->done = true;
    o->finished.notify_one();
    return 0;
}

// Opens the device within kOpenSeconds; false with the reason in `why`.
bool OpenDeviceInTime(std::string& why) {
    Opening* o = new Opening;
    SDL_Thread* thread = SDL_CreateThread(OpenOnThread, "zv-audio-open", o);
    if (!thread) {
        delete o;
        return OpenDevice(why);
    }
    std::unique_lock<std::mutex> hold(o->lock);
    if (!o->finished.wait_for(hold, std::chrono::seconds(kOpenSeconds), [o] { return o->done; })) {
        o->abandoned = true;
        hold.unlock();
        SDL_DetachThread(thread);
        why = "it did not open within " + std::to_string(kOpenSeconds) + " s";
        return false;
    }
    hold.unlock();
    SDL_WaitThread(thread, nullptr);
    const bool opened = o->opened;
    why = o->error;
    delete o;
    return opened;
}


}  // namespace

namespace zv {

void SoundOpen() {
    g_audioOpen = false;
    // No sound card is no failure: the game then runs silent, with one line
    // of ours in place of the sound libraries' pages of complaints.
    StderrCapture quiet;
    quiet.Begin();
    std::string why;
    const bool opened = OpenDeviceInTime(why);
    quiet.End();
    if (!opened) {
        std::fprintf(stderr, "zentrovar: no sound device (%s); playing silent\n", why.c_str());
        return;
    }
    // The device may have taken another rate or channel count than asked.
    Uint16 format = 0;
    Mix_QuerySpec(&g_rate, &format, &g_outChannels);
    g_format = format;
    g_frameBytes = SDL_AUDIO_BITSIZE(g_format) / 8 * static_cast<size_t>(std::max(g_outChannels, 1));
    // Our voices, mixed after SDL_mixer's own (unused) channels.
    MixOpen(g_rate, g_outChannels);
    Mix_SetPostMix(MixHook, nullptr);
    g_mp3Ready = mpg123_init() == MPG123_OK;
    g_audioOpen = true;
}

void SoundClose() {
    if (!g_audioOpen) return;
    Mix_HaltChannel(-1);
    for (auto& entry : g_sounds) FreeSound(entry.second);
    g_sounds.clear();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    MixClose();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audioOpen = false;
}

void SoundPoll() {
    if (!g_audioOpen) return;
    for (auto& entry : g_sounds) Settle(entry.second);
}

}  // namespace zv

// The file's first piece now, the rest in the background.
int Plat_LoadSound(const char* path, int buffers) {
    if (!path || !*path) return -1;
    // data/ is looked for (and its absence told) with a device or without.
    std::string file, why;
    if (!zv::ResolveDataPath(path, file) || !g_audioOpen) return -1;
    long long size = 0;
    const int fd = zv::OpenDataFile(file, kMaxFileBytes, size, why);
    if (fd < 0) {
        Report(file, why);
        return -1;
    }
    const Kind kind = Sniff(fd);
    if (kind == Kind::Unknown) {
        close(fd);
        Report(file, size == 0 ? "not audio (an empty file)" : "not audio (neither WAV nor MP3)");
        return -1;
    }
    if (kind == Kind::Mp3 && !g_mp3Ready) {
        close(fd);
        Report(file, "cannot be decoded (libmpg123 did not start)");
        return -1;
    }
    Sound s;
    s.decoding = StartDecoding(file, fd, kind, size, why);
    if (!s.decoding) {
        Report(file, why);
        return -1;
    }
    if (!TakeChannels(std::clamp(buffers, 1, kMaxBuffers), s.channels)) {
        FreeSound(s);
        return -1;
    }
    s.pending.assign(s.channels.size(), kNoPlay);
    for (int c : s.channels) zv::MixVolume(c, s.volume);
    // The next number that no sound holds (after INT_MAX, 0 again).
    int handle = g_nextHandle;
    while (g_sounds.count(handle) != 0) handle = handle == INT_MAX ? 0 : handle + 1;
    g_nextHandle = handle == INT_MAX ? 0 : handle + 1;
    g_sounds[handle] = std::move(s);
    return handle;
}

// Always from the start: a play begins on a fresh buffer. While the sound
// is still being decoded the play waits on its buffer and starts as soon as
// the decoding is done.
void Plat_PlaySound(int handle, int playType, int) {
    Sound* s = Find(handle);
    if (!s || s->channels.empty()) return;
    const size_t i = s->next;
    s->next = (s->next + 1) % s->channels.size();
    const int loops = playType == PLAT_PLAY_LOOP ? -1 : 0;
    if (s->decoding) {
        s->pending[i] = loops;
    } else if (s->frames > 0) {
        Start(s->channels[i], *s, loops);
    }
}

void Plat_StopSound(int handle) {
    Sound* s = Find(handle);
    if (!s) return;
    for (int c : s->channels) zv::MixStop(c);  // a short fade, no click
    std::fill(s->pending.begin(), s->pending.end(), kNoPlay);
}

void Plat_SetSoundVolume(int volume, int handle) {
    Sound* s = Find(handle);
    if (!s) return;
    s->volume = (std::clamp(volume, 0, 255) * MIX_MAX_VOLUME + 127) / 255;
    for (int c : s->channels) zv::MixVolume(c, s->volume);
}

void Plat_ReleaseSound(int handle) {
    Sound* s = Lookup(handle);
    if (!s) return;
    FreeSound(*s);
    g_sounds.erase(handle);
}