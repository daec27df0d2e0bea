#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vuzavo::test {

// The bytes of a RIFF WAVE file: a "fmt " chunk of the given encoding (1 integer PCM, 3 float)
// and a "data" chunk holding `data`, whose size field says `claimedSize` when given.
inline std::string wavBytes(int encoding, int channels, int rate, int bits, const std::string& data,
                            long long claimedSize = -1) {
    auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
    };
    std::string out = "RIFF";
    le(out, std::uint32_t(36 + data.size()), 4);
    out += "WAVEfmt ";
    le(out, 16, 4);
    le(out, std::uint32_t(encoding), 2);
    le(out, std::uint32_t(channels), 2);
    le(out, std::uint32_t(rate), 4);
    le(out, std::uint32_t(rate * channels * bits / 8), 4);
    le(out, std::uint32_t(channels * bits / 8), 2);
    le(out, std::uint32_t(bits), 2);
    out += "data";
    le(out, std::uint32_t(claimedSize >= 0 ? claimedSize : (long long)data.size()), 4);
    return out + data;
}

// 16-bit little-endian samples.
inline std::string pcm16(const std::vector<int>& samples) {
    std::string out;
    for (int sample : samples) {
        out.push_back(char(sample & 0xFF));
        out.push_back(char((sample >> 8) & 0xFF));
    }
    return out;
}

} // namespace vuzavo::test
