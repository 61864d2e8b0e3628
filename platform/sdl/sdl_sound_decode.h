// Reading sound files into PCM in the sound device's format: WAVs at the
// load, MP3s on a worker thread of their own. The playback side
// (sdl_sound.cpp) tells the device's format once the device is open, wraps
// finished buffers as mixer chunks and gives their bytes back to the budget.
#ifndef ZENTROVAR_SDL_SOUND_DECODE_H
#define ZENTROVAR_SDL_SOUND_DECODE_H

#include <SDL.h>
#include <mpg123.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace zv {

// The largest sound file read at all.
extern const long long kMaxFileBytes;
// Bytes decoded between looks at a decoding's `cancel`.
constexpr size_t kDecodePiece = 64 * 1024;

// The device's format, which every decoded sound is converted to.
extern int g_rate;
extern SDL_AudioFormat g_format;
extern int g_outChannels;
extern size_t g_frameBytes;

// Gives `n` bytes of decoded sound back to the budget that all sounds share.
void Unreserve(size_t n);

// Decoded sound in the device's format, filled piece by piece from audio in
// the source's own format and converted on the way when the two differ.
struct Pcm {
    Uint8* data = nullptr;
    size_t size = 0;  // bytes allocated (and counted in the budget)
    size_t used = 0;  // bytes filled
    size_t cap = 0;   // the most this sound may fill
    const char* cut = nullptr;  // why the sound ends early; null while it is whole
    SDL_AudioStream* stream = nullptr;  // the converter, when there is one
    bool direct = false;                // the source is in the device's format
    // The source that the converter takes.
    SDL_AudioFormat srcFormat = 0;
    size_t srcFrameBytes = 0;
    int srcRate = 0;
    size_t srcFrames = 0;  // frames put into the converter
    size_t srcStart = 0;   // where its output begins in `data`

    Pcm();
    ~Pcm();
    Pcm(const Pcm&) = delete;
    Pcm& operator=(const Pcm&) = delete;
};

// An MP3 being decoded. Until `done` the worker alone touches the decoder
// and the buffer; the main thread reads them only once it has seen `done`,
// or after joining.
struct Decoding {
    std::string path;
    int fd = -1;
    mpg123_handle* mh = nullptr;
    Pcm pcm;
    size_t decoded = 0;  // bytes that came out of the decoder
    Uint8 piece[kDecodePiece];
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::thread worker;

    ~Decoding();
};

// Opens the MP3 on `fd` (which it takes) and decodes its first frames at
// once; the rest goes to a worker. Null with the reason in `why` when the
// file holds no sound.
std::unique_ptr<Decoding> StartDecoding(const std::string& path, int fd, long long fileBytes, std::string& why);

// Reads the WAV on `fd` (which it takes) into `p`.
bool LoadWav(int fd, Pcm& p, std::string& why);

// What kind of sound file the first bytes tell: a RIFF WAVE, or an ID3 tag
// or an MPEG audio frame header.
enum class Kind { Wav, Mp3, Unknown };
Kind Sniff(int fd);

// One line per file on stderr, once however often it is loaded.
void Report(const std::string& path, const std::string& why);

}  // namespace zv

#endif
