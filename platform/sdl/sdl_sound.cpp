// Sounds: a handle holds one decoded chunk and its own few mixer channels,
// its play buffers. Each play takes the next of them in turn, cutting what
// that channel was playing, so quick repeats overlap and the oldest gives way.
#include "platform.h"
#include "sdl_internal.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <climits>
#include <unordered_map>
#include <vector>

namespace {

const int kInitialChannels = 64;
const int kMaxBuffers = 16;

struct Sound {
    Mix_Chunk* chunk;
    std::vector<int> channels;
    size_t next;  // the buffer the next play takes
    int volume;   // mixer volume, 0 ... MIX_MAX_VOLUME
};

bool g_audioOpen = false;
int g_channelCount = 0;
std::vector<int> g_freeChannels;
std::unordered_map<int, Sound> g_sounds;
int g_nextHandle = 0;

Sound* Find(int handle) {
    if (!g_audioOpen) return nullptr;
    auto it = g_sounds.find(handle);
    return it == g_sounds.end() ? nullptr : &it->second;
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
    if (s.chunk) Mix_FreeChunk(s.chunk);
    s.chunk = nullptr;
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

}  // namespace zv

// Decodes the whole file (WAV or MP3) now, so that playing costs nothing.
int Plat_LoadSound(const char* path, int buffers) {
    if (!g_audioOpen || !path || !*path) return -1;
    Mix_Chunk* chunk = Mix_LoadWAV(path);
    if (!chunk) return -1;
    if (chunk->alen == 0) {
        Mix_FreeChunk(chunk);
        return -1;
    }
    Sound s{chunk, {}, 0, MIX_MAX_VOLUME};
    if (!TakeChannels(std::clamp(buffers, 1, kMaxBuffers), s.channels)) {
        Mix_FreeChunk(chunk);
        return -1;
    }
    for (int c : s.channels) Mix_Volume(c, s.volume);
    int handle = g_nextHandle;
    g_nextHandle = g_nextHandle == INT_MAX ? 0 : g_nextHandle + 1;
    g_sounds[handle] = s;
    return handle;
}

// Always from the start: a play begins on a fresh buffer.
void Plat_PlaySound(int handle, int playType, int) {
    Sound* s = Find(handle);
    if (!s || s->channels.empty()) return;
    int channel = s->channels[s->next];
    s->next = (s->next + 1) % s->channels.size();
    Mix_HaltChannel(channel);
    Mix_Volume(channel, s->volume);
    Mix_PlayChannel(channel, s->chunk, playType == PLAT_PLAY_LOOP ? -1 : 0);
}

void Plat_StopSound(int handle) {
    Sound* s = Find(handle);
    if (!s) return;
    for (int c : s->channels) Mix_HaltChannel(c);
}

void Plat_SetSoundVolume(int volume, int handle) {
    Sound* s = Find(handle);
    if (!s) return;
    s->volume = (std::clamp(volume, 0, 255) * MIX_MAX_VOLUME + 127) / 255;
    for (int c : s->channels) Mix_Volume(c, s->volume);
}

void Plat_ReleaseSound(int handle) {
    Sound* s = Find(handle);
    if (!s) return;
    FreeSound(*s);
    g_sounds.erase(handle);
}
