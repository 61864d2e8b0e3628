// Sounds: a handle holds one decoded chunk and its own few mixer channels,
// its play buffers. Each play takes the next of them in turn, cutting what
// that channel was playing, so quick repeats overlap and the oldest gives way.
//
// WAV files are small: SDL_mixer loads them in place. MP3 files (the tunes)
// are decoded with libmpg123 on a worker thread of their own, so that a load
// costs no more than a check of the first frames: the worker fills one
// buffer in the mixer's format, and the main thread, polling once a frame
// and on every operation on the handle, then wraps that buffer as the chunk
// (no copy) and starts the plays that were asked for in the meantime.
#include "platform.h"
#include "sdl_internal.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

const int kInitialChannels = 64;
const int kMaxBuffers = 16;
const int kNoPlay = INT_MIN;          // a play buffer with no play waiting
const size_t kPiece = 64 * 1024;      // PCM bytes decoded between looks at `cancel`
const size_t kFirstPiece = 16 * 1024; // decoded by the load itself
const size_t kUnknownLength = 1 << 20;

// An MP3 being decoded. Until `done` the worker alone touches the decoder
// and the buffer; the main thread reads them only once it has seen `done`,
// or after joining.
struct Decoding {
    mpg123_handle* mh = nullptr;
    Uint8* pcm = nullptr;
    size_t size = 0;  // bytes allocated
    size_t used = 0;  // bytes decoded
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::thread worker;

    ~Decoding() {
        cancel = true;
        if (worker.joinable()) worker.join();
        mpg123_delete(mh);
        std::free(pcm);
    }
};

struct Sound {
    Mix_Chunk* chunk = nullptr;
    Uint8* pcm = nullptr;  // the chunk's samples when they are our own buffer
    std::unique_ptr<Decoding> decoding;  // while the worker is on it
    std::vector<int> channels;
    std::vector<int> pending;  // per buffer: the loops of a play waiting for the decoding, or kNoPlay
    size_t next = 0;           // the buffer the next play takes
    int volume = MIX_MAX_VOLUME;
};

bool g_audioOpen = false;
int g_channelCount = 0;
std::vector<int> g_freeChannels;
std::unordered_map<int, Sound> g_sounds;
int g_nextHandle = 0;
// The device's format, which our own MP3 decoding produces.
int g_rate = 44100;
int g_outChannels = 2;
bool g_ownMp3 = false;  // false: a device format libmpg123 cannot give; SDL_mixer decodes

// Runs on the worker thread: decodes to the end, to the first error (what
// came before it stays), or until asked to stop.
void Decode(Decoding* d) {
    while (!d->cancel.load(std::memory_order_relaxed)) {
        if (d->size - d->used < kPiece) {
            const size_t size = d->size + d->size / 2 + kPiece;
            Uint8* grown = static_cast<Uint8*>(std::realloc(d->pcm, size));
            if (!grown) break;
            d->pcm = grown;
            d->size = size;
        }
        size_t got = 0;
        const int err = mpg123_read(d->mh, d->pcm + d->used, kPiece, &got);
        d->used += got;
        if (err != MPG123_OK && err != MPG123_NEW_FORMAT) break;
    }
    d->done.store(true, std::memory_order_release);
}

// An ID3 tag or an MPEG audio frame header at the start.
bool LooksLikeMp3(const char* path) {
    unsigned char head[3] = {};
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < sizeof head) return false;
    return (head[0] == 'I' && head[1] == 'D' && head[2] == '3') || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
}

// Opens the file and decodes its first frames here, so that one with no
// sound in it fails now; the rest goes to a worker. Gapless (the default,
// asked for all the same) drops the encoder's padding, so tunes loop
// seamlessly.
std::unique_ptr<Decoding> StartDecoding(const char* path) {
    auto d = std::make_unique<Decoding>();
    d->mh = mpg123_new(nullptr, nullptr);
    if (!d->mh) return nullptr;
    mpg123_param(d->mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(d->mh);
    if (mpg123_format(d->mh, g_rate, g_outChannels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
            MPG123_OK ||
        mpg123_open(d->mh, path) != MPG123_OK)
        return nullptr;

    const off_t frames = mpg123_length(d->mh);  // exact from a LAME tag, else a guess
    d->size = (frames > 0 ? static_cast<size_t>(frames) * 2 * g_outChannels : kUnknownLength) + kPiece;
    d->pcm = static_cast<Uint8*>(std::malloc(d->size));
    if (!d->pcm) return nullptr;
    int err;
    do {
        err = mpg123_read(d->mh, d->pcm, kFirstPiece, &d->used);
    } while (err == MPG123_NEW_FORMAT && d->used == 0);
    if (d->used == 0) return nullptr;

    if (err != MPG123_OK && err != MPG123_NEW_FORMAT) {
        d->done = true;  // all of it, or all there is
    } else {
        try {
            d->worker = std::thread(Decode, d.get());
        } catch (...) {
            Decode(d.get());
        }
    }
    return d;
}

void Start(int channel, const Sound& s, int loops) {
    Mix_HaltChannel(channel);
    Mix_Volume(channel, s.volume);
    Mix_PlayChannel(channel, s.chunk, loops);
}

// Once the worker is done, its buffer becomes the chunk and the plays that
// waited start.
void Settle(Sound& s) {
    if (!s.decoding || !s.decoding->done.load(std::memory_order_acquire)) return;
    Decoding& d = *s.decoding;
    const size_t frameBytes = 2 * static_cast<size_t>(g_outChannels);
    const size_t bytes = d.used - d.used % frameBytes;
    if (bytes > 0) s.chunk = Mix_QuickLoad_RAW(d.pcm, static_cast<Uint32>(bytes));
    if (s.chunk) {
        s.pcm = d.pcm;
        d.pcm = nullptr;
    }
    s.decoding.reset();
    for (size_t i = 0; i < s.channels.size(); ++i) {
        if (s.pending[i] != kNoPlay && s.chunk) Start(s.channels[i], s, s.pending[i]);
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
    if (static_cast<int>(g_freeChannels.size()) < n) {
        int want = g_channelCount + n;
        int got = Mix_AllocateChannels(want);
        for (int c = g_channelCount; c < got; ++c) g_freeChannels.push_back(c);
        g_channelCount = std::max(g_channelCount, got);
        if (static_cast<int>(g_freeChannels.size()) < n) return false;
    }
    out.assign(g_freeChannels.end() - n, g_freeChannels.end());
    g_freeChannels.resize(g_freeChannels.size() - static_cast<size_t>(n));
    return true;
}

void FreeSound(Sound& s) {
    for (int c : s.channels) {
        Mix_HaltChannel(c);
        Mix_Volume(c, MIX_MAX_VOLUME);
        g_freeChannels.push_back(c);
    }
    s.channels.clear();
    s.decoding.reset();  // stops and joins a worker still at it
    if (s.chunk) Mix_FreeChunk(s.chunk);
    s.chunk = nullptr;
    std::free(s.pcm);  // only now that the mixer is done with it
    s.pcm = nullptr;
}

// Runs `step` with stderr sent to /dev/null: the sound libraries tried on
// the way to a device write pages of complaints when there is no sound card.
bool Quietly(bool (*step)()) {
    std::fflush(stderr);
    int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    bool ok = step();
    std::fflush(stderr);
    if (saved >= 0 && null >= 0) dup2(saved, STDERR_FILENO);
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
    return ok;
}

bool OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0) return true;
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

}  // namespace

namespace zv {

void SoundOpen() {
    g_audioOpen = false;
    // No sound card is no failure: the game then runs silent.
    if (!Quietly(OpenDevice)) return;
    g_channelCount = Mix_AllocateChannels(kInitialChannels);
    g_freeChannels.clear();
    for (int c = g_channelCount - 1; c >= 0; --c) g_freeChannels.push_back(c);
    // The device may have taken another rate or channel count than asked.
    Uint16 format = 0;
    Mix_QuerySpec(&g_rate, &format, &g_outChannels);
    g_ownMp3 = format == AUDIO_S16SYS && (g_outChannels == 1 || g_outChannels == 2) && mpg123_init() == MPG123_OK;
    g_audioOpen = true;
}

void SoundClose() {
    if (!g_audioOpen) return;
    Mix_HaltChannel(-1);
    for (auto& entry : g_sounds) FreeSound(entry.second);
    g_sounds.clear();
    g_freeChannels.clear();
    g_channelCount = 0;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audioOpen = false;
}

void SoundPoll() {
    if (!g_audioOpen) return;
    for (auto& entry : g_sounds) Settle(entry.second);
}

}  // namespace zv

// WAV now; MP3 from its first frames now and the rest in the background.
int Plat_LoadSound(const char* path, int buffers) {
    if (!g_audioOpen || !path || !*path) return -1;
    Sound s;
    if (g_ownMp3 && LooksLikeMp3(path)) {
        s.decoding = StartDecoding(path);
        if (!s.decoding) return -1;
    } else {
        s.chunk = Mix_LoadWAV(path);
        if (s.chunk && s.chunk->alen == 0) {
            Mix_FreeChunk(s.chunk);
            s.chunk = nullptr;
        }
        if (!s.chunk) return -1;
    }
    if (!TakeChannels(std::clamp(buffers, 1, kMaxBuffers), s.channels)) {
        FreeSound(s);
        return -1;
    }
    s.pending.assign(s.channels.size(), kNoPlay);
    for (int c : s.channels) Mix_Volume(c, s.volume);
    int handle = g_nextHandle;
    g_nextHandle = g_nextHandle == INT_MAX ? 0 : g_nextHandle + 1;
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
    } else if (s->chunk) {
        Start(s->channels[i], *s, loops);
    }
}

void Plat_StopSound(int handle) {
    Sound* s = Find(handle);
    if (!s) return;
    for (int c : s->channels) Mix_HaltChannel(c);
    std::fill(s->pending.begin(), s->pending.end(), kNoPlay);
}

void Plat_SetSoundVolume(int volume, int handle) {
    Sound* s = Find(handle);
    if (!s) return;
    s->volume = (std::clamp(volume, 0, 255) * MIX_MAX_VOLUME + 127) / 255;
    for (int c : s->channels) Mix_Volume(c, s->volume);
}

void Plat_ReleaseSound(int handle) {
    Sound* s = Lookup(handle);
    if (!s) return;
    FreeSound(*s);
    g_sounds.erase(handle);
}
