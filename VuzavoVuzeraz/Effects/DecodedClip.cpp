/*
 * Decodes WAV files into mono float samples and measures their loudness around a moment. The
 * reader loads the whole file, checks the RIFF header, then walks the chunks until it meets the
 * sample data, which must come after a format chunk it accepts. Format validation happens once, up
 * front, and the sample conversion relies on it.
 */
#include "VuzavoVuzeraz/Effects/DecodedClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vuzavo {

namespace {

// Clips are a few seconds long; anything far larger is not one of ours.
constexpr std::size_t largestFile = 64u << 20;

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

struct Format {
    int encoding = 0; // 1 integer PCM, 3 float
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int blockAlign = 0;
};

std::optional<Format> readFormat(const unsigned char* p, std::uint32_t size) {
    if (size < 16) return std::nullopt;
    Format format;
    format.encoding = le16(p);
    format.channels = le16(p + 2);
    // A rate too large for int turns negative here and is rejected by the range check below.
    format.rate = int(le32(p + 4));
    format.blockAlign = le16(p + 12);
    format.bits = le16(p + 14);
    if (format.encoding == 0xFFFE) { // extensible: the sub-format's first two bytes name the encoding
        if (size < 40) return std::nullopt;
        format.encoding = le16(p + 24);
    }
    bool integer = format.encoding == 1 && (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32);
    bool floating = format.encoding == 3 && format.bits == 32;
    if (!integer && !floating) return std::nullopt;
    if (format.channels < 1 || format.rate <= 0 || format.rate > 768000) return std::nullopt;
    // Samples must be tightly packed: 24-bit stereo needs 2 * 24 / 8 = 6 bytes per frame. This
    // also guarantees a non-zero divisor when frames are counted.
    if (format.blockAlign != format.channels * format.bits / 8) return std::nullopt;
    return format;
}

float sampleAt(const unsigned char* p, const Format& format) {
    if (format.encoding == 3) {
        float value;
        std::memcpy(&value, p, sizeof value);
        // NaN and infinity become silence, since one such sample would spoil every sum it enters.
        return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    }
    switch (format.bits) {
    case 8:
        // 8-bit WAV samples are unsigned with silence at 128, so 0 maps to -1 and 255 to about
        // 0.992.
        return (float(p[0]) - 128) / 128;
    case 16:
        return float(std::int16_t(le16(p))) / 32768;
    case 24: {
        // The three bytes fill the top of the word, so shifting back by 8 extends the sign: FF FF
        // FF becomes -1.
        std::int32_t value = std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
        return float(value >> 8) / 8388608;
    }
    default:
        return float(double(std::int32_t(le32(p))) / 2147483648.0);
    }
}

} // namespace

float DecodedClip::averagePower(double position, double window) const {
    if (sampleRate <= 0 || samples.empty()) return -160;
    double half = std::max(window, 0.0) / 2;
    // Clamped to the sample range, so a position past the end gives an empty span and reads as
    // silence.
    auto index = [&](double seconds) {
        double at = std::floor(seconds * sampleRate);
        return std::size_t(std::clamp(at, 0.0, double(samples.size())));
    };
    std::size_t from = index(position - half);
    // Takes in at least one sample where there is one, even with a window of 0.
    std::size_t to = std::max(index(position + half), std::min(from + 1, samples.size()));
    if (from >= to) return -160;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    double mean = sum / double(to - from);
    // 1e-16 is exactly -160 dB, and stopping here keeps log10 away from 0. A mean of 0.25 gives
    // about -6 dB.
    if (!(mean > 1e-16)) return -160;
    return float(std::max(10 * std::log10(mean), -160.0));
}

std::optional<DecodedClip> DecodedClip::readWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(4096);
    char buffer[65536];
    // The last, short read fails but still delivers bytes, hence the look at gcount.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + file.gcount());
        if (bytes.size() > largestFile) return std::nullopt;
    }
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }

    std::optional<Format> format;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        std::uint32_t size = le32(chunk + 4);
        std::size_t body = at + 8;
        // Compared by subtraction, which cannot wrap because the loop condition keeps body within
        // the file.
        if (size > bytes.size() - body) return std::nullopt; // truncated
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            format = readFormat(chunk + 8, size);
            if (!format) return std::nullopt;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format) return std::nullopt;
            // Rounds down, so a partial last frame is dropped: 10 bytes at 4 per frame give 2
            // frames.
            std::size_t frames = size / std::size_t(format->blockAlign);
            if (frames == 0) return std::nullopt;
            DecodedClip clip;
            clip.sampleRate = format->rate;
            clip.samples.resize(frames);
            const std::size_t width = std::size_t(format->bits / 8);
            for (std::size_t frame = 0; frame < frames; ++frame) {
                const unsigned char* p = bytes.data() + body + frame * std::size_t(format->blockAlign);
                float sum = 0;
                for (int channel = 0; channel < format->channels; ++channel) sum += sampleAt(p + channel * width, *format);
                // Dividing by the channel count keeps the mix within −1…1.
                clip.samples[frame] = sum / float(format->channels);
            }
            return clip;
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 6.
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

} // namespace vuzavo
