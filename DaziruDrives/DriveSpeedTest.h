#pragma once

#include "DaziruDrives/DriveTypes.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace daziru::drives {

// The speed of one step as it goes: samples over the last half second, reported at most every
// tenth of a second and always at the total.
class SpeedMeter {
public:
    struct Sample {
        double time = 0; // seconds since the step began
        std::int64_t bytes = 0;
    };

    SpeedMeter(SpeedPhase phase, std::int64_t total, std::function<void(const SpeedSample&)> progress);

    void advance(std::int64_t bytes);
    // The same at a given time since the start (for tests).
    void advance(std::int64_t bytes, double time);

    const std::deque<Sample>& window() const { return window_; }

private:
    SpeedPhase phase_;
    std::int64_t total_;
    std::function<void(const SpeedSample&)> progress_;
    std::chrono::steady_clock::time_point start_;
    std::deque<Sample> window_;
    double lastReport_ = 0;
};

// Measures a volume's uncached sequential write and read speed with a temporary file
// ".vuzavovuzeraz-speedtest-<UUID>" that is removed at the end, also after a failure or a stop.
class DriveSpeedTest {
public:
    std::int64_t requiredReserve = 1'000'000'000;
    // Where the startup volume is tested; absent: the temporary folder when it lies on the root
    // file system, else the user's cache folder.
    std::optional<std::string> startupFolder;

    // Runs on the calling thread; the stop token is read before every chunk.
    SpeedResult run(const DriveVolume& volume, std::int64_t size, const std::function<void(const SpeedSample&)>& progress,
                    std::stop_token stop = {}) const;

    static constexpr std::int64_t chunkSize = 8 * 1024 * 1024;
    static constexpr std::string_view filePrefix = ".vuzavovuzeraz-speedtest-";

    // The live rule for the startup volume's folder.
    static std::string liveStartupFolder();
};

} // namespace daziru::drives
