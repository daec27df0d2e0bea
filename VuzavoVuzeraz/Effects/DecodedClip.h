#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

// A voice clip decoded into memory: mono samples in −1…1 at the file's rate.
struct DecodedClip {
    std::vector<float> samples;
    int sampleRate = 0;

    double duration() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }

    // The average power in decibels (0 at full scale, −160 for silence) of the samples within
    // half of `window` seconds either side of `position` seconds: the clip's loudness as heard
    // at that moment.
    float averagePower(double position, double window = 1.0 / 30) const;

    // Reads a RIFF WAVE file of integer PCM (8, 16, 24 or 32 bits) or 32-bit float samples, mixing
    // its channels down to one. None when the file is missing, truncated, empty or of another kind.
    static std::optional<DecodedClip> readWav(const std::string& path);
};

} // namespace vuzavo
