// The real sound loader on SDL's disk audio driver: what a load leaves in the
// mixer for devices of any rate, and for files that lie about their length
// or go on too long; WAVs of hostile rates and sizes; the size limit. The odd
// files come from tests/e2e/sound_files.py, which the windowed tests use too. The mixer is opened here first at the rate under test;
// the platform's own open then shares that device.
#include "platform.h"
#include "sdl_internal.h"
#include "sdl_sound_decode.h"
#include "sdl_mix.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <mpg123.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kTune[] = "data/shiaikaishida.mp3";
const char kEffect[] = "data/metal03.wav";

std::vector<char> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Frames and rate of the MP3 as libmpg123 decodes it by itself.
void Mp3Length(const char* path, long long& frames, long& rate) {
    mpg123_init();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    int channels = 0, encoding = 0;
    ASSERT_EQ(mpg123_open(mh, path), MPG123_OK);
    ASSERT_EQ(mpg123_getformat(mh, &rate, &channels, &encoding), MPG123_OK);
    mpg123_scan(mh);
    frames = mpg123_length(mh);
    mpg123_delete(mh);
}

class SoundDevice : public ::testing::Test {
protected:
    void OpenAt(int rate) {
        SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
        SDL_setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudioDevice(rate, AUDIO_S16SYS, 2, 1024, nullptr, 0), 0) << Mix_GetError();
        zv::SoundOpen();
        int got = 0, channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&got, &format, &channels);
        ASSERT_EQ(got, rate);
        open_ = true;
    }

    void TearDown() override {
        if (!open_) return;
        zv::SoundClose();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Plays the sound looped and returns what the mixer plays, as a chunk;
    // null when nothing starts within ten seconds.
    static Mix_Chunk* Played(int handle) {
        Plat_PlaySound(handle, PLAT_PLAY_LOOP, 1);
        for (int tries = 0; tries < 1000; ++tries) {
            zv::SoundPoll();
            size_t frames = 0;
            if (const Sint16* samples = zv::MixPlaying(&frames)) {
                static Mix_Chunk chunk;
                chunk.abuf = reinterpret_cast<Uint8*>(const_cast<Sint16*>(samples));
                chunk.alen = static_cast<Uint32>(frames * 2 * sizeof(Sint16));
                return &chunk;
            }
            SDL_Delay(10);
        }
        return nullptr;
    }

    // The frames of the chunk, which must not be silence.
    static long long Frames(const Mix_Chunk* chunk) {
        const Sint16* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
        int peak = 0;
        for (Uint32 i = 0; i < chunk->alen / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
        EXPECT_GT(peak, 1000) << "the chunk is silent";
        return chunk->alen / 4;
    }

    bool open_ = false;
};

// Devices at rates libmpg123 cannot give by itself (88.2 and 96 kHz among
// them) play the tunes and the effects all the same, converted to the
// device's rate at their full length.
class DeviceRate : public SoundDevice, public ::testing::WithParamInterface<int> {};

TEST_P(DeviceRate, TunesAndEffectsPlayAtTheirFullLength) {
    const int rate = GetParam();
    OpenAt(rate);
    long long tuneFrames = 0;
    long tuneRate = 0;
    Mp3Length(kTune, tuneFrames, tuneRate);
    SDL_AudioSpec spec;
    Uint8* wav = nullptr;
    Uint32 wavBytes = 0;
    ASSERT_NE(SDL_LoadWAV(kEffect, &spec, &wav, &wavBytes), nullptr);
    SDL_FreeWAV(wav);
    const long long effectFrames = wavBytes / (SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels);

    const struct {
        const char* path;
        double seconds;
    } files[] = {{kTune, double(tuneFrames) / tuneRate}, {kEffect, double(effectFrames) / spec.freq}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const int handle = Plat_LoadSound(file.path, 3);
        ASSERT_GE(handle, 0);
        const Mix_Chunk* chunk = Played(handle);
        ASSERT_NE(chunk, nullptr);
        EXPECT_NEAR(double(Frames(chunk)), file.seconds * rate, 0.002 * file.seconds * rate + 64);
        Plat_ReleaseSound(handle);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DeviceRate, ::testing::Values(8000, 22050, 44100, 48000, 88200, 96000, 192000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

class OddFiles : public SoundDevice {
protected:
    void SetUp() override {
        char dir[] = "/tmp/zv-sound-test.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        SoundDevice::TearDown();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // The file NAME that tests/e2e/sound_files.py makes with ARGS (after the
    // path's place).
    std::string Make(const std::string& name, const std::string& what, const std::string& args,
                     const std::string& more = "") {
        const std::string path = dir_ + "/" + name;
        const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        const std::string command = python + " tests/e2e/sound_files.py " + what + " " +
                                    (what == "wav" ? path + " " + args : args + " " + path) + " " + more;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    std::string dir_;
};

// An Info tag that claims 2^31 frames: the tune loads at once and plays at
// its real length.
TEST_F(OddFiles, AnInfoTagThatLiesAboutTheLength) {
    OpenAt(44100);
    long long frames = 0;
    long rate = 0;
    Mp3Length(kTune, frames, rate);
    const int handle = Plat_LoadSound(Make("lying.mp3", "lie", kTune).c_str(), 3);
    ASSERT_GE(handle, 0);
    const Mix_Chunk* chunk = Played(handle);
    ASSERT_NE(chunk, nullptr);
    // Without the tag's count the encoder's padding at the end stays.
    EXPECT_NEAR(double(Frames(chunk)), double(frames), 2 * 1152);
}

// A valid MP3 of four minutes plays its first three.
TEST_F(OddFiles, ALongTuneIsCutAfterThreeMinutes) {
    OpenAt(44100);
    long long frames = 0;
    long rate = 0;
    Mp3Length(kTune, frames, rate);
    // Its frames repeated to about four minutes.
    const double megabytes = double(ReadFile(kTune).size()) * (240.0 * rate / double(frames) + 1) / (1 << 20);
    const int handle = Plat_LoadSound(Make("long.mp3", "long", kTune, std::to_string(megabytes)).c_str(), 3);
    ASSERT_GE(handle, 0);
    const Mix_Chunk* chunk = Played(handle);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(Frames(chunk), 180LL * 44100);
}

// WAVs of every kind the loader may be handed, decoded as a load does it
// (the content decides, whatever the name), each on a device of 44.1 kHz:
// rates below 8 kHz would convert into gigabytes (and crashed SDL at 1 and
// 5 Hz); ADPCM and A-law files of a few megabytes hold more than three
// minutes.
TEST_F(OddFiles, HostileWavs) {
    OpenAt(44100);
    const double kCut = -1;  // cut after three minutes
    const struct {
        const char* name;
        const char* wav;  // sound_files.py's ENCODING CHANNELS RATE BYTES
        double seconds;   // how long it plays; 0 when refused, kCut when cut
        const char* why;  // the reason given, when refused
    } cases[] = {
        {"u8-1hz.wav", "u8 1 1 1048576", 0, "a sample rate of 1 Hz"},
        {"u8-5hz.mp3", "u8 1 5 1048576", 0, "a sample rate of 5 Hz"},
        {"u8-20hz.wav", "u8 1 20 1048576", 0, "a sample rate of 20 Hz"},
        {"u8-50hz.wav", "u8 1 50 1048576", 0, "a sample rate of 50 Hz"},
        {"u8-100hz.mp3", "u8 1 100 1048576", 0, "a sample rate of 100 Hz"},
        {"s16-1hz.wav", "s16 2 1 1048576", 0, "a sample rate of 1 Hz"},
        {"s16-7999hz.wav", "s16 2 7999 1048576", 0, "a sample rate of 7999 Hz"},
        {"s16-384001hz.wav", "s16 2 384001 1048576", 0, "a sample rate of 384001 Hz"},
        {"u8-8khz.wav", "u8 1 8000 1048576", 1048576 / 8000.0, nullptr},
        {"s16-384khz.wav", "s16 2 384000 1048576", 1048576 / 4 / 384000.0, nullptr},
        // 2048 blocks of 512 bytes: 1017 frames each (IMA), 1012 (MS).
        {"ima.wav", "ima 1 44100 1048576", 2048 * 1017 / 44100.0, nullptr},
        {"ms.mp3", "ms 1 44100 1048576", 2048 * 1012 / 44100.0, nullptr},
        {"alaw.wav", "alaw 1 44100 1048576", 1048576 / 44100.0, nullptr},
        {"ima-32mb.mp3", "ima 1 44100 33554000", kCut, nullptr},
        {"ms-12mb.wav", "ms 2 44100 12582912", kCut, nullptr},
        {"alaw-12mb.mp3", "alaw 1 44100 12582912", kCut, nullptr},
        {"u8-8khz-2mb.wav", "u8 1 8000 2097152", kCut, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, "wav", c.wav);
        long long size = 0;
        std::string why;
        const int fd = zv::OpenDataFile(path, zv::kMaxFileBytes, size, why);
        ASSERT_GE(fd, 0) << why;
        auto d = zv::StartDecoding(path, fd, zv::Sniff(fd), size, why);
        if (c.seconds == 0) {
            EXPECT_EQ(d, nullptr);
            EXPECT_NE(why.find(std::string("not audio the game plays (") + c.why + ";"), std::string::npos) << why;
            continue;
        }
        ASSERT_NE(d, nullptr) << why;
        while (!d->done.load()) SDL_Delay(5);
        const long long frames = static_cast<long long>(d->pcm.used / zv::g_frameBytes);
        if (c.seconds == kCut) {
            EXPECT_EQ(frames, 180LL * 44100);
            EXPECT_STREQ(d->pcm.cut, "longer than 3 minutes; only the first 3 minutes play");
        } else {
            EXPECT_NEAR(double(frames), c.seconds * 44100, 0.002 * c.seconds * 44100 + 64);
            EXPECT_EQ(d->pcm.cut, nullptr) << d->pcm.cut;
        }
    }
}

// A file of the largest size is read; one a little larger is refused with
// both sizes told exactly, which "32 MB" each would not tell apart.
TEST_F(OddFiles, TheSizeLimitToTheByte) {
    const struct {
        long long bytes;
        const char* why;  // null when it opens
    } cases[] = {
        {33554432, nullptr},
        {33554433, "too large (33554433 bytes; a sound file may have 33554432 at most)"},
        {34000000, "too large (34000000 bytes; a sound file may have 33554432 at most)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = dir_ + "/sized.wav";
        ASSERT_EQ(truncate(Make("sized.wav", "wav", "s16 2 44100 1024").c_str(), c.bytes), 0);
        long long size = 0;
        std::string why;
        const int fd = zv::OpenDataFile(path, zv::kMaxFileBytes, size, why);
        if (c.why) {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(why, c.why);
        } else {
            EXPECT_GE(fd, 0) << why;
            EXPECT_EQ(size, c.bytes);
        }
        if (fd >= 0) close(fd);
    }
}

}  // namespace
