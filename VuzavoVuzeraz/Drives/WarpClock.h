#pragma once

#include <atomic>
#include <optional>

namespace vuzavo {

// The Drives hero's animation state: every value eases toward the target the hero sets, one step
// per frame. Not observed, so a frame changes nothing but the picture. Main thread only.
class WarpClock {
public:
    // Where the drone's speed is written on each advancing frame; the sound engine's input when
    // none is given.
    explicit WarpClock(std::atomic<float>* drone = nullptr);

    double time = 0;
    double travel = 0;
    double speed = 0.05;
    double tint = 0.5;
    double needle = 0;
    double platter = 0;
    double progress = 0;
    std::optional<double> shockStart;

    double targetSpeed = 0.05;
    double targetTint = 0.5;
    double targetNeedle = 0;
    double targetPlatter = 0;
    double targetProgress = 0;
    bool isIndeterminate = false;
    std::optional<double> writeMark;
    std::optional<double> readMark;
    std::optional<double> lastDate;

    static constexpr double maxStep = 0.05;

    // Advances to the frame at `date` (seconds): the first frame only stores it, a frame at or
    // before the last changes nothing, and a step never exceeds maxStep.
    void tick(double date, bool reducedMotion);
    // The same for frames that come less often than 20 a second: a gap of up to `longestGap`
    // seconds is stepped through in steps of maxStep, so the warp keeps its speed; a longer pause
    // still advances maxStep only.
    void tickThrough(double date, bool reducedMotion, double longestGap);

    // Where a speed sits on the gauge: log10(max(bytes per second / 10^6, 1)) / log10(7000),
    // at most 1.
    static double gaugePosition(double bytesPerSecond);

    // The platter's tracks, innermost first.
    static constexpr int trackCount = 6;
    static constexpr int trackSectors[trackCount] = {14, 20, 26, 32, 38, 44};
    static constexpr int sectorCount = 174;
    // Where the head stands while `filled` sectors are written: its track, the sectors round from
    // that track's start (fractional) and its angle (radians, clockwise from +x, y down).
    struct Head {
        int track = 0;
        double sector = 0;
        double angle = 0;
    };
    static Head headAt(double filled);

private:
    std::atomic<float>* drone_;
};

} // namespace vuzavo
