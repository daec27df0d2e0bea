/*
 * Writes WAV bytes built in memory to a temporary folder and has DecodedClip::readWav turn them
 * into mono float samples with a rate, or refuse them. Readable formats are checked by their
 * values and damaged ones by the refusal. The power measurement needs no file: it runs on a clip
 * filled in by hand.
 */
#include "VuzavoVuzeraz/Effects/DecodedClip.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vuzavo;
using vuzavo::test::pcm16;
using vuzavo::test::wavBytes;

namespace {

std::string floats(const std::vector<float>& values) {
    std::string out(values.size() * sizeof(float), '\0');
    // Copies the floats in the machine's own byte order, which matches the WAV format only on a
    // little-endian machine.
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

} // namespace

TEST(DecodedClip, ReadsEveryPcmWidthAndFloatMixingChannelsDown) {
    daziru::test::TempDir folder;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<float> samples;
    };
    // Samples are scaled to -1 to 1, so 16384 / 32768 = 0.5. 8-bit samples are unsigned around
    // 0x80, so 0xC0 gives 64 / 128 = 0.5; 24-bit ones have the lowest byte first, so 00 00 C0 is
    // -0.5. Stereo is averaged, and a float of -2 is clamped to -1.
    const Case cases[] = {
        {"16-bit mono", wavBytes(1, 1, 22050, 16, pcm16({0, 16384, -32768})), {0, 0.5f, -1}},
        {"16-bit stereo", wavBytes(1, 2, 44100, 16, pcm16({16384, -16384, 32767, 32767})), {0, 32767 / 32768.0f}},
        {"8-bit", wavBytes(1, 1, 8000, 8, std::string("\x80\xC0\x00", 3)), {0, 0.5f, -1}},
        {"24-bit", wavBytes(1, 1, 48000, 24, std::string("\x00\x00\xC0\x00\x00\x40", 6)), {-0.5f, 0.5f}},
        {"float", wavBytes(3, 1, 48000, 32, floats({0.25f, -2.0f})), {0.25f, -1}},
    };
    for (const auto& c : cases) {
        auto path = folder.writeFile(std::string(c.name) + ".wav", c.bytes);
        auto clip = DecodedClip::readWav(path.string());
        ASSERT_TRUE(clip) << c.name;
        EXPECT_EQ(clip->samples.size(), c.samples.size()) << c.name;
        for (std::size_t i = 0; i < c.samples.size() && i < clip->samples.size(); ++i) {
            EXPECT_NEAR(clip->samples[i], c.samples[i], 1e-4) << c.name << " " << i;
        }
    }
    auto clip = DecodedClip::readWav(folder.writeFile("rate.wav", wavBytes(1, 1, 22050, 16, pcm16(std::vector<int>(11025, 0)))).string());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->sampleRate, 22050);
    EXPECT_DOUBLE_EQ(clip->duration(), 0.5);
}

TEST(DecodedClip, RefusesWhatIsTruncatedEmptyOrNotAWaveFile) {
    daziru::test::TempDir folder;
    std::string good = wavBytes(1, 1, 22050, 16, pcm16({1, 2, 3, 4}));
    std::string fmtLate = good;
    // Offset 12 is where the first chunk begins, after the RIFF header. Only its name changes, so
    // its size still leads on to the data chunk.
    std::memcpy(fmtLate.data() + 12, "LIST", 4); // the data chunk comes without a format before it
    const std::pair<const char*, std::string> cases[] = {
        {"cut inside the samples", good.substr(0, good.size() - 3)},
        {"cut inside the header", good.substr(0, 30)},
        {"a size beyond the file", wavBytes(1, 1, 22050, 16, pcm16({1, 2}), 0xFFFFFFFF)},
        {"no samples", wavBytes(1, 1, 22050, 16, "")},
        {"compressed", wavBytes(2, 1, 22050, 4, pcm16({1, 2}))},
        {"no rate", wavBytes(1, 1, 0, 16, pcm16({1, 2}))},
        {"no format", fmtLate},
        {"an m4a file", std::string("\0\0\0\x20" "ftypM4A \0\0\0\0", 16)},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        auto path = folder.writeFile(std::string(name) + ".wav", bytes);
        EXPECT_FALSE(DecodedClip::readWav(path.string())) << name;
    }
    EXPECT_FALSE(DecodedClip::readWav((folder / "missing.wav").string()));
    // The uncut bytes are accepted, so the refusals of its altered copies come from the
    // alterations.
    EXPECT_TRUE(DecodedClip::readWav(folder.writeFile("good.wav", good).string()));
}

TEST(DecodedClip, AveragePowerFollowsThePosition) {
    DecodedClip clip;
    // At 1000 samples a second an index equals a millisecond: one second of silence, then one of a
    // 50 Hz sine.
    clip.sampleRate = 1000;
    clip.samples.assign(2000, 0.0f);
    for (int i = 1000; i < 2000; ++i) clip.samples[std::size_t(i)] = float(std::sin(2 * M_PI * 50 * i / 1000.0));
    EXPECT_EQ(clip.averagePower(0.5), -160); // silence
    // The mean square of a sine is 1/2, which is -3.01 dB.
    EXPECT_NEAR(clip.averagePower(1.5), -3.01, 0.5); // a full-scale sine
    // The window is centred on the position: 20 silent samples and 20 of one full period have a
    // mean square of 1/4, which is -6.02 dB.
    EXPECT_NEAR(clip.averagePower(1.0, 0.04), -6.02, 0.3); // half of the window sounds
    EXPECT_EQ(clip.averagePower(5.0), -160); // past the end
    EXPECT_EQ(DecodedClip{}.averagePower(0), -160);
}
