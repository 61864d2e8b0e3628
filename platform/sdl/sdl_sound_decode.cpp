// Sound files into PCM: every sound is decoded by us into one buffer in the
// device's format, which the mixer then plays in place (no copy). Both kinds
// are decoded piece by piece: MP3s with libmpg123, WAVs by SDL (each piece
// handed to it as a little WAV file of its own: whole blocks, so ADPCM
// decodes as well as plain samples). The load decodes the first piece, so
// that a file with no sound in it fails at once, and a worker thread the
// rest, so that no load holds the game up for longer than that. Both decode
// at the file's own rate and format; SDL converts to whatever the device
// opened with, a piece at a time.
//
// Whatever sits in data/, a load neither blocks nor floods the memory: only
// regular files of a sane size and of a sample rate of 8 to 384 kHz are
// read, a buffer grows with what was really decoded (a header's claims only
// bound a first guess), a sound is cut after a few minutes, and all sounds
// together keep to a fixed budget, which counts the decoders' and the
// converter's own buffers too. A file that cannot be used gets one line on
// stderr, once.
#include "sdl_sound_decode.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace zv {

// Ours are under 500 KB.
const long long kMaxFileBytes = 32LL << 20;

int g_rate = 44100;
SDL_AudioFormat g_format = AUDIO_S16SYS;
int g_outChannels = 2;
size_t g_frameBytes = 4;

}  // namespace zv

using namespace zv;

namespace {

const size_t kPiece = kDecodePiece;
const size_t kFirstPiece = 16 * 1024; // of an MP3, decoded by the load itself
// Bytes of a WAV decoded at a time, the first piece by the load itself: SDL
// decodes ADPCM into four times as many.
const size_t kWavPiece = kPiece / 4;
// The sample rates that play; lower ones would convert into far too much.
const int kMinRate = 8000;
const int kMaxRate = 384000;
// What a decoding needs besides its sound, counted in the budget while it
// runs: itself (a piece of decoded bytes), a WAV piece and what SDL decodes
// it into (ADPCM gives four times its bytes), libmpg123's state, and the
// converter, which holds a piece's output a few times over (as floats, and
// queued) since Put hands it no more than a piece's output at a time.
const size_t kWorkBytes = 2 << 20;
// No more chunks than this are looked through for a WAV's format and samples.
const int kMaxWavChunks = 256;
// A sound plays at most this long; a longer one is cut.
const int kMaxSeconds = 180;
// All decoded sound together.
const size_t kPcmBudget = size_t(128) << 20;

const char kTooLong[] = "longer than 3 minutes; only the first 3 minutes play";
const char kOverBudget[] = "cut short: all sounds together may take 128 MB";
const char kNoRoom[] = "not loaded: all sounds together may take 128 MB";
const char kOutOfMemory[] = "cut short: out of memory";

std::atomic<size_t> g_pcmBytes{0};  // allocated for decoded sound, all handles

bool Reserve(size_t n) {
    size_t now = g_pcmBytes.load();
    do {
        if (n > kPcmBudget - std::min(now, kPcmBudget)) return false;
    } while (!g_pcmBytes.compare_exchange_weak(now, now + n));
    return true;
}

}  // namespace

namespace zv {

void Unreserve(size_t n) { g_pcmBytes -= n; }

Pcm::Pcm() {
    cap = static_cast<size_t>(kMaxSeconds) * static_cast<size_t>(g_rate) * g_frameBytes;
    cap = std::min(cap, kPcmBudget);
    cap -= cap % g_frameBytes;
}

Pcm::~Pcm() {
    if (stream) SDL_FreeAudioStream(stream);
    std::free(data);
    Unreserve(size);
}

Decoding::~Decoding() {
    cancel = true;
    if (worker) SDL_WaitThread(worker, nullptr);
    mpg123_delete(mh);
    if (fd >= 0) close(fd);
    Unreserve(reserved);
}

}  // namespace zv

namespace {

// Room for `want` more bytes, allocated: `want`, or less (even 0) when the
// sound may take no more, with `cut` set to why.
size_t Room(Pcm& p, size_t want) {
    if (want > p.cap - p.used) {
        want = p.cap - p.used;
        p.cut = kTooLong;
    }
    if (p.size - p.used >= want) return want;
    // Half as much again as there is, else just what is asked for.
    const char* failure = nullptr;
    for (size_t grown : {std::min(p.cap, std::max(p.used + want, p.size + p.size / 2 + kPiece)), p.used + want}) {
        if (!Reserve(grown - p.size)) {
            failure = kOverBudget;
            continue;
        }
        Uint8* bigger = static_cast<Uint8*>(std::realloc(p.data, grown));
        if (!bigger) {
            Unreserve(grown - p.size);
            failure = kOutOfMemory;
            continue;
        }
        p.data = bigger;
        p.size = grown;
        return want;
    }
    p.cut = failure;
    return p.size - p.used;
}

// A first guess of the bytes the sound will take, allocated at once.
void Expect(Pcm& p, size_t bytes) {
    bytes = std::min(bytes, p.cap);
    if (bytes > p.size) Room(p, bytes - p.used);
    p.cut = nullptr;  // a guess that did not fit says nothing yet
}

// Takes what the converter holds. False once the sound is full.
bool Drain(Pcm& p) {
    for (;;) {
        const int avail = SDL_AudioStreamAvailable(p.stream);
        if (avail <= 0) return true;
        const size_t room = Room(p, static_cast<size_t>(avail));
        if (room < g_frameBytes) return p.cut == nullptr;
        const int got = SDL_AudioStreamGet(p.stream, p.data + p.used, static_cast<int>(room - room % g_frameBytes));
        if (got <= 0) return true;
        p.used += static_cast<size_t>(got);
        if (room < static_cast<size_t>(avail)) return false;
    }
}

bool Put(Pcm& p, const Uint8* bytes, size_t n);

// Takes the rest of the converter's output and lets the converter go. SDL
// holds the last few hundred frames back for its resampler, and a flush
// alone may drop them: silence pushes them out, and only the output that the
// source makes is kept.
void EndSource(Pcm& p) {
    if (!p.stream) return;
    const char* cut = p.cut;
    const size_t end =
        p.srcStart + (p.srcFrames * static_cast<size_t>(g_rate) + static_cast<size_t>(p.srcRate) - 1) /
                         static_cast<size_t>(p.srcRate) * g_frameBytes;
    size_t bytes = 1024 * (static_cast<size_t>(p.srcRate / g_rate) + 1) * p.srcFrameBytes;
    const std::vector<Uint8> silence(std::min(bytes, kPiece - kPiece % p.srcFrameBytes),
                                     p.srcFormat == AUDIO_U8 ? 0x80 : 0);
    for (; bytes > 0; bytes -= std::min(bytes, silence.size())) Put(p, silence.data(), std::min(bytes, silence.size()));
    SDL_AudioStreamFlush(p.stream);
    Drain(p);
    if (p.used > end) {
        p.used = end;
        p.cut = cut;
    }
    SDL_FreeAudioStream(p.stream);
    p.stream = nullptr;
}

// What follows comes in this format. False when SDL cannot convert it.
bool SetSource(Pcm& p, SDL_AudioFormat format, int channels, int rate) {
    EndSource(p);
    if (channels < 1 || channels > 8 || rate < kMinRate || rate > kMaxRate) return false;
    p.direct = format == g_format && channels == g_outChannels && rate == g_rate;
    if (p.direct) return true;
    p.stream = SDL_NewAudioStream(format, static_cast<Uint8>(channels), rate, g_format,
                                  static_cast<Uint8>(g_outChannels), g_rate);
    p.srcFormat = format;
    p.srcFrameBytes = SDL_AUDIO_BITSIZE(format) / 8 * static_cast<size_t>(channels);
    p.srcRate = rate;
    p.srcFrames = 0;
    p.srcStart = p.used;
    return p.stream != nullptr;
}

// Adds decoded source bytes (whole frames). False once the sound is full.
bool Put(Pcm& p, const Uint8* bytes, size_t n) {
    if (p.direct) {
        size_t room = Room(p, n);
        room -= room % g_frameBytes;
        if (room > 0) std::memcpy(p.data + p.used, bytes, room);
        p.used += room;
        return room == n;
    }
    if (!p.stream) return false;
    // In pieces of at most kPiece bytes of output: the converter holds all
    // it is given, and a short source may convert into far more.
    const size_t frames = kPiece / g_frameBytes * static_cast<size_t>(p.srcRate) / static_cast<size_t>(g_rate);
    const size_t piece = std::max<size_t>(1, std::min(frames, kPiece / p.srcFrameBytes)) * p.srcFrameBytes;
    for (size_t at = 0; at < n; at += piece) {
        const size_t len = std::min(piece, n - at);
        if (SDL_AudioStreamPut(p.stream, bytes + at, static_cast<int>(len)) != 0) return false;
        p.srcFrames += len / p.srcFrameBytes;
        if (!Drain(p)) return false;
    }
    return true;
}

// Flushes the converter and gives back what was allocated beyond the end.
void Finish(Pcm& p) {
    EndSource(p);
    p.used -= p.used % g_frameBytes;
    if (p.used > 0 && p.used < p.size) {
        if (Uint8* fitted = static_cast<Uint8*>(std::realloc(p.data, p.used))) {
            Unreserve(p.size - p.used);
            p.data = fitted;
            p.size = p.used;
        }
    }
}

Uint32 Le32(const Uint8* b) { return b[0] | b[1] << 8 | b[2] << 16 | Uint32(b[3]) << 24; }

void SetLe32(Uint8* b, size_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<Uint8>(v >> (8 * i));
}

// Decodes a WAV's next piece of at most `bytes` bytes of the file (at least
// one block). False at the end, at the first error (what came before it
// stays, and `why` gets SDL's word), or once the sound is full.
bool WavPiece(Decoding& d, size_t bytes, std::string* why) {
    size_t n = std::max(d.wavBlock, bytes - bytes % d.wavBlock);
    n = static_cast<size_t>(std::min<long long>(static_cast<long long>(n), d.dataLeft));
    if (n == 0) return false;
    d.wav.resize(d.wavHeader + n);
    const ssize_t got = pread(d.fd, d.wav.data() + d.wavHeader, n, d.dataAt);
    if (got <= 0) return false;
    n = static_cast<size_t>(got);
    d.wav.resize(d.wavHeader + n);
    d.dataAt += got;
    d.dataLeft -= got;
    SetLe32(&d.wav[4], d.wav.size() - 8);
    SetLe32(&d.wav[d.wavHeader - 4], n);
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(d.wav.data(), static_cast<int>(d.wav.size())), 1, &spec, &samples, &len)) {
        if (why) *why = std::string("not audio (") + SDL_GetError() + ")";
        return false;
    }
    bool more = true;
    if (!d.sourceSet) {
        d.sourceSet = true;
        more = SetSource(d.pcm, spec.format, spec.channels, spec.freq);
        if (!more && why) *why = "not audio (a format that cannot be converted for the sound device)";
    }
    const size_t frame = SDL_AUDIO_BITSIZE(spec.format) / 8 * static_cast<size_t>(spec.channels);
    const size_t whole = frame > 0 ? len - len % frame : 0;
    if (more && whole > 0) {
        d.decoded += whole;
        more = Put(d.pcm, samples, whole);
    }
    SDL_FreeWAV(samples);
    return more && d.dataLeft > 0;
}

// Decodes up to `bytes` more. False at the end, at the first error (what
// came before it stays), or once the sound is full.
bool DecodePiece(Decoding& d, size_t bytes, std::string* why = nullptr) {
    if (!d.mh) return WavPiece(d, bytes, why);
    size_t got = 0;
    const int err = mpg123_read(d.mh, d.piece, bytes, &got);
    d.decoded += got;
    if (got > 0 && !Put(d.pcm, d.piece, got)) return false;
    if (err == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat(d.mh, &rate, &channels, &encoding) == MPG123_OK &&
               SetSource(d.pcm, AUDIO_S16SYS, channels, static_cast<int>(rate));
    }
    return err == MPG123_OK;
}

// Runs on the worker thread: decodes to the end, or until asked to stop.
int Decode(void* data) {
    Decoding* d = static_cast<Decoding*>(data);
    while (!d->cancel.load(std::memory_order_relaxed) && DecodePiece(*d, d->mh ? kPiece : kWavPiece)) {
    }
    Finish(d->pcm);
    d->done.store(true, std::memory_order_release);
    return 0;
}

// Opens the MP3 and expects the length its header claims (exact from a LAME
// tag); no more than a few minutes are ever expected. Gapless (the default,
// asked for all the same) drops the encoder's padding, so tunes loop
// seamlessly.
bool OpenMp3(Decoding& d, std::string& why) {
    why = "not audio (no MPEG audio frames in it)";
    d.mh = mpg123_new(nullptr, nullptr);
    if (!d.mh) return false;
    mpg123_param(d.mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // 16-bit samples at the file's own rate and channels.
    mpg123_format_none(d.mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(d.mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open_fd(d.mh, d.fd) != MPG123_OK || mpg123_getformat(d.mh, &rate, &channels, &encoding) != MPG123_OK)
        return false;
    if (!SetSource(d.pcm, AUDIO_S16SYS, channels, static_cast<int>(rate))) {
        why = "not audio (a format that cannot be converted for the sound device)";
        return false;
    }
    const long long frames = mpg123_length(d.mh);
    if (frames > 0)
        Expect(d.pcm, static_cast<size_t>(std::min<long long>(frames, LLONG_MAX / g_rate) * g_rate / rate) * g_frameBytes);
    return true;
}

// Finds the WAV's format chunk and its samples, and makes the header of the
// little WAV file that each piece becomes.
bool OpenWav(Decoding& d, long long fileBytes, std::string& why) {
    std::vector<Uint8> format;
    bool haveData = false;
    long long at = 12;  // past "RIFF", its size and "WAVE"
    for (int chunks = 0; chunks < kMaxWavChunks && at + 8 <= fileBytes && (format.empty() || !haveData); ++chunks) {
        Uint8 head[8];
        if (pread(d.fd, head, sizeof head, at) != static_cast<ssize_t>(sizeof head)) break;
        const Uint32 size = Le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0 && format.empty()) {
            if (size < 16 || size > 4096) {
                why = "not audio (a format chunk of " + std::to_string(size) + " bytes)";
                return false;
            }
            format.resize(size);
            if (pread(d.fd, format.data(), size, at + 8) != static_cast<ssize_t>(size)) {
                why = "not audio (cut short in its format chunk)";
                return false;
            }
        } else if (std::memcmp(head, "data", 4) == 0 && !haveData) {
            haveData = true;
            d.dataAt = at + 8;
            d.dataLeft = std::min<long long>(size, fileBytes - d.dataAt);
        }
        at += 8 + static_cast<long long>(size) + (size & 1);
    }
    if (format.empty() || !haveData) {
        why = format.empty() ? "not audio (no format chunk)" : "not audio (no samples)";
        return false;
    }
    const Uint32 rate = Le32(&format[4]);
    if (rate < static_cast<Uint32>(kMinRate) || rate > static_cast<Uint32>(kMaxRate)) {
        why = "not audio the game plays (a sample rate of " + std::to_string(rate) +
              " Hz; it plays 8000 to 384000 Hz)";
        return false;
    }
    d.wavBlock = std::max<size_t>(1, format[12] | format[13] << 8);
    const size_t padded = format.size() + (format.size() & 1);
    d.wav.assign(12 + 8 + padded + 8, 0);
    std::memcpy(&d.wav[0], "RIFF", 4);
    std::memcpy(&d.wav[8], "WAVEfmt ", 8);
    SetLe32(&d.wav[16], format.size());
    std::memcpy(&d.wav[20], format.data(), format.size());
    std::memcpy(&d.wav[20 + padded], "data", 4);
    d.wavHeader = d.wav.size();
    return true;
}

}  // namespace

namespace zv {

std::unique_ptr<Decoding> StartDecoding(const std::string& path, int fd, Kind kind, long long fileBytes,
                                        std::string& why) {
    auto d = std::make_unique<Decoding>();
    d->path = path;
    d->fd = fd;
    if (!Reserve(kWorkBytes)) {
        why = kNoRoom;
        return nullptr;
    }
    d->reserved = kWorkBytes;
    if (!(kind == Kind::Mp3 ? OpenMp3(*d, why) : OpenWav(*d, fileBytes, why))) return nullptr;

    bool more;
    if (kind == Kind::Mp3) {
        do {
            more = DecodePiece(*d, kFirstPiece);
        } while (more && d->decoded == 0);
    } else {
        const std::string noSound = "not audio (no sound in it that the device can play)";
        why = noSound;
        const long long total = d->dataLeft;
        more = DecodePiece(*d, kWavPiece, &why);
        // The rest of the samples, expected to make as much sound for their
        // bytes as the first piece did.
        const long long read = total - d->dataLeft;
        if (more && read > 0)
            Expect(d->pcm, static_cast<size_t>(std::min(double(d->pcm.used) * double(total) / double(read),
                                                        double(SIZE_MAX / 2))) + g_frameBytes * 1024);
    }
    if (d->decoded == 0) return nullptr;
    if (more) {
        d->worker = SDL_CreateThread(Decode, "zv-decode", d.get());
        if (!d->worker) Decode(d.get());
        return d;
    }
    Finish(d->pcm);  // all of it, or all there is
    d->done = true;
    return d;
}

Kind Sniff(int fd) {
    unsigned char head[12] = {};
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return Kind::Unknown;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) return Kind::Wav;
    if ((head[0] == 'I' && head[1] == 'D' && head[2] == '3') || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0))
        return Kind::Mp3;
    return Kind::Unknown;
}

std::unordered_set<std::string> g_reported;  // files already named on stderr

void Report(const std::string& path, const std::string& why) {
    if (g_reported.insert(path).second) std::fprintf(stderr, "zentrovar: %s: %s\n", path.c_str(), why.c_str());
}

}  // namespace zv
