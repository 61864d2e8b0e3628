// Sound files into PCM: every sound is decoded by us into one buffer in the
// device's format, which the mixer then plays in place (no copy). WAV files
// are small: SDL reads them at the load. MP3 files (the tunes) are decoded
// with libmpg123 on a worker thread of their own, so that a load costs no
// more than a check of the first frames. Both decode at the file's own rate
// and format; SDL converts to whatever the device opened with.
//
// Whatever sits in data/, a load neither blocks nor floods the memory: only
// regular files of a sane size are read, a buffer grows with what was really
// decoded (a header's claims only bound a first guess), a sound is cut after
// a few minutes, and all sounds together keep to a fixed budget. A file that
// cannot be used gets one line on stderr, once.
#include "sdl_sound_decode.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace zv {

// Ours are under 400 KB.
const long long kMaxFileBytes = 32LL << 20;

int g_rate = 44100;
SDL_AudioFormat g_format = AUDIO_S16SYS;
int g_outChannels = 2;
size_t g_frameBytes = 4;

}  // namespace zv

using namespace zv;

namespace {

const size_t kPiece = kDecodePiece;
const size_t kFirstPiece = 16 * 1024; // decoded by the load itself
// A sound plays at most this long; a longer one is cut.
const int kMaxSeconds = 180;
// All decoded sound together.
const size_t kPcmBudget = size_t(128) << 20;
// No MPEG audio frame holds more samples per byte than layer II at 8 kbit/s
// and 24 kHz: 1152 samples in 48 bytes.
const long long kMaxMp3FramesPerByte = 24;

const char kTooLong[] = "longer than 3 minutes; only the first 3 minutes play";
const char kOverBudget[] = "cut short: all sounds together may take 128 MB";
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
    if (worker.joinable()) worker.join();
    mpg123_delete(mh);
    if (fd >= 0) close(fd);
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
    const size_t frames = 1024 * (static_cast<size_t>(p.srcRate / g_rate) + 1);
    const std::vector<Uint8> silence(frames * p.srcFrameBytes, p.srcFormat == AUDIO_U8 ? 0x80 : 0);
    Put(p, silence.data(), silence.size());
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
    p.direct = format == g_format && channels == g_outChannels && rate == g_rate;
    if (p.direct) return true;
    if (channels < 1 || channels > 8 || rate <= 0) return false;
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
    // In pieces: the converter holds all it is given, and a short source
    // may convert into far more.
    const size_t piece = kPiece - kPiece % p.srcFrameBytes;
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

// Decodes up to `bytes` more. False at the end, at the first error (what
// came before it stays), or once the sound is full.
bool DecodePiece(Decoding& d, size_t bytes) {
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
void Decode(Decoding* d) {
    while (!d->cancel.load(std::memory_order_relaxed) && DecodePiece(*d, kPiece)) {
    }
    Finish(d->pcm);
    d->done.store(true, std::memory_order_release);
}

}  // namespace

namespace zv {

// Opens the MP3 on `fd` (which it takes) and decodes its first frames here,
// so that a file with no sound in it fails now; the rest goes to a worker.
// Gapless (the default, asked for all the same) drops the encoder's padding,
// so tunes loop seamlessly.
std::unique_ptr<Decoding> StartDecoding(const std::string& path, int fd, long long fileBytes, std::string& why) {
    auto d = std::make_unique<Decoding>();
    d->path = path;
    d->fd = fd;
    why = "not audio (no MPEG audio frames in it)";
    d->mh = mpg123_new(nullptr, nullptr);
    if (!d->mh) return nullptr;
    mpg123_param(d->mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // 16-bit samples at the file's own rate and channels.
    mpg123_format_none(d->mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(d->mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open_fd(d->mh, fd) != MPG123_OK || mpg123_getformat(d->mh, &rate, &channels, &encoding) != MPG123_OK)
        return nullptr;
    if (!SetSource(d->pcm, AUDIO_S16SYS, channels, static_cast<int>(rate))) {
        why = "not audio (a format that cannot be converted for the sound device)";
        return nullptr;
    }
    // The length a header claims (exact from a LAME tag), believed only as
    // far as the file's size allows.
    long long frames = mpg123_length(d->mh);
    frames = std::min(frames > 0 ? frames : LLONG_MAX, fileBytes * kMaxMp3FramesPerByte);
    Expect(d->pcm, static_cast<size_t>(std::min<long long>(frames, LLONG_MAX / g_rate) * g_rate / rate) * g_frameBytes);

    bool more;
    do {
        more = DecodePiece(*d, kFirstPiece);
    } while (more && d->decoded == 0);
    if (d->decoded == 0) return nullptr;
    if (more) {
        try {
            d->worker = std::thread(Decode, d.get());
            return d;
        } catch (...) {
            Decode(d.get());
            return d;
        }
    }
    Finish(d->pcm);  // all of it, or all there is
    d->done = true;
    return d;
}

// Reads the WAV on `fd` (which it takes) into `p`.
bool LoadWav(int fd, Pcm& p, std::string& why) {
    why = "not audio";
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return false;
    }
    SDL_RWops* rw = SDL_RWFromFP(f, SDL_TRUE);
    if (!rw) {
        std::fclose(f);
        return false;
    }
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &samples, &len)) {
        why = std::string("not audio (") + SDL_GetError() + ")";
        return false;
    }
    const size_t frame = SDL_AUDIO_BITSIZE(spec.format) / 8 * static_cast<size_t>(spec.channels);
    bool ok = frame > 0 && SetSource(p, spec.format, spec.channels, spec.freq);
    if (ok) {
        const size_t frames = len / frame;
        Expect(p, frames / static_cast<size_t>(std::max(spec.freq, 1)) * static_cast<size_t>(g_rate) * g_frameBytes +
                      static_cast<size_t>(g_rate) * g_frameBytes);
        Put(p, samples, frames * frame);
        Finish(p);
        ok = p.used > 0;
    }
    SDL_FreeWAV(samples);
    if (!ok) why = "not audio (no sound in it that the device can play)";
    return ok;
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
