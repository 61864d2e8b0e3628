// The real sound loader on SDL's disk audio driver: what a load leaves in the
// mixer for devices of any rate, and for files that lie about their length
// or go on too long. The mixer is opened here first at the rate under test;
// the platform's own open then shares that device.
#include "platform.h"
#include "sdl_internal.h"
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

class OddTunes : public SoundDevice {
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
    std::string Write(const char* name, const std::vector<char>& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string dir_;
};

// An Info tag that claims 2^31 frames: the tune loads at once and plays at
// its real length.
TEST_F(OddTunes, AnInfoTagThatLiesAboutTheLength) {
    OpenAt(44100);
    long long frames = 0;
    long rate = 0;
    Mp3Length(kTune, frames, rate);
    std::vector<char> bytes = ReadFile(kTune);
    const size_t info = std::string(bytes.data(), 200).find("Info");
    ASSERT_NE(info, std::string::npos);
    ASSERT_TRUE(bytes[info + 7] & 1) << "no frame count in the tag";
    bytes[info + 8] = char(0x80), bytes[info + 9] = bytes[info + 10] = bytes[info + 11] = 0;

    const int handle = Plat_LoadSound(Write("lying.mp3", bytes).c_str(), 3);
    ASSERT_GE(handle, 0);
    const Mix_Chunk* chunk = Played(handle);
    ASSERT_NE(chunk, nullptr);
    // Without the tag's count the encoder's padding at the end stays.
    EXPECT_NEAR(double(Frames(chunk)), double(frames), 2 * 1152);
}

// A valid MP3 of four minutes plays its first three.
TEST_F(OddTunes, ALongTuneIsCutAfterThreeMinutes) {
    OpenAt(44100);
    long long frames = 0;
    long rate = 0;
    Mp3Length(kTune, frames, rate);
    // Its frames after the first, which holds the tag: MPEG-1 layer III.
    const std::vector<char> tune = ReadFile(kTune);
    const unsigned char* head = reinterpret_cast<const unsigned char*>(tune.data());
    ASSERT_EQ(head[1] & 0xFE, 0xFA) << "not MPEG-1 layer III";
    const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    const int rates[] = {44100, 48000, 32000, 0};
    ASSERT_GT(rates[(head[2] >> 2) & 3], 0);
    const size_t tagFrame = 144000 * kbps[head[2] >> 4] / rates[(head[2] >> 2) & 3] + ((head[2] >> 1) & 1);
    std::vector<char> longTune;
    while (longTune.size() < tune.size() * (240 * rate / frames + 1))
        longTune.insert(longTune.end(), tune.begin() + static_cast<long>(tagFrame), tune.end());

    const int handle = Plat_LoadSound(Write("long.mp3", longTune).c_str(), 3);
    ASSERT_GE(handle, 0);
    const Mix_Chunk* chunk = Played(handle);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(Frames(chunk), 180LL * 44100);
}

}  // namespace
