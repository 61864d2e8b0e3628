// Reading sound files (WAV and MP3) into PCM in the sound device's format,
// the first piece at the load and the rest on a worker thread. The playback
// side (sdl_sound.cpp) sets the device's format once the device is open,
// wraps finished buffers as mixer chunks and gives their bytes back to the
// budget.
#ifndef ZENTROVAR_SDL_SOUND_DECODE_H
#define ZENTROVAR_SDL_SOUND_DECODE_H

#include <SDL.h>
#include <mpg123.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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

// What kind of sound file the first bytes tell: a RIFF WAVE, or an ID3 tag
// or an MPEG audio frame header.
enum class Kind { Wav, Mp3, Unknown };
Kind Sniff(int fd);

// A sound file being decoded, piece by piece: the load decodes the first
// piece, a worker thread the rest. Until `done` the worker alone touches the
// decoder and the buffer; the main thread reads them only once it has seen
// `done`, or after joining.
struct Decoding {
    std::string path;
    int fd = -1;
    mpg123_handle* mh = nullptr;  // an MP3's decoder
    // A WAV: a WAV file of its own for each piece, the file's format chunk
    // and then the piece's bytes of the samples, which SDL decodes.
    std::vector<Uint8> wav;
    size_t wavHeader = 0;    // bytes before the piece's samples in `wav`
    size_t wavBlock = 1;     // a piece is whole blocks of this many bytes
    long long dataAt = 0;    // where the samples not yet decoded begin in the file
    long long dataLeft = 0;  // and how many bytes of them there are
    bool sourceSet = false;  // the converter knows the WAV's format
    Pcm pcm;
    size_t decoded = 0;  // bytes that came out of the decoder
    size_t reserved = 0;  // counted in the budget for the decoding's own buffers
    Uint8 piece[kDecodePiece];
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    SDL_Thread* worker = nullptr;

    ~Decoding();
};

// Opens the sound file on `fd` (which it takes), of `kind` and `fileBytes`
// bytes, and decodes its first piece at once, so that a file with no sound
// in it fails now; the rest goes to a worker. Null with the reason in `why`.
std::unique_ptr<Decoding> StartDecoding(const std::string& path, int fd, Kind kind, long long fileBytes,
                                        std::string& why);

// One line per file on stderr, once however often it is loaded.
void Report(const std::string& path, const std::string& why);

}  // namespace zv

#endif
