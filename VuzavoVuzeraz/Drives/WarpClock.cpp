/*
 * Steps the warp's animated values toward their targets and maps speeds and sector counts to
 * positions on the dial. tick() does one bounded step and publishes the drone's speed;
 * tickThrough() splits a longer gap into several ticks. The two static functions use no clock
 * state.
 */
#include "VuzavoVuzeraz/Drives/WarpClock.h"

#include "VuzavoVuzeraz/Effects/SoundEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

WarpClock::WarpClock(std::atomic<float>* drone) : drone_(drone ? drone : &SoundInput::shared().speed) {}

void WarpClock::tick(double date, bool reducedMotion) {
    if (!lastDate) {
        lastDate = date;
        return;
    }
    double dt = date - *lastDate;
    // Written this way round, the test turns away a NaN date too.
    if (!(dt > 0)) return;
    dt = std::min(dt, maxStep);
    lastDate = date;
    const double goal = reducedMotion ? std::min(targetSpeed, 0.08) : targetSpeed;
    auto ease = [dt](double& value, double target, double rate) {
        // The exponential makes the result independent of the frame rate: at rate 2.2, a step of
        // 0.05 s closes about 10% of the distance.
        value += (target - value) * (1 - std::exp(-rate * dt));
    };
    ease(speed, goal, 2.2);
    ease(tint, targetTint, 3);
    ease(needle, targetNeedle, 5);
    ease(platter, targetPlatter, 4);
    ease(progress, targetProgress, 5);
    time += dt;
    if (!reducedMotion) travel += dt * (0.035 + 0.25 * speed + 0.9 * speed * speed);
    drone_->store(float(speed * 2.6 + 0.25), std::memory_order_relaxed);
}

void WarpClock::tickThrough(double date, bool reducedMotion, double longestGap) {
    // A gap of 0.12 s becomes steps of 0.05, 0.05 and 0.02.
    if (lastDate && date - *lastDate <= longestGap) {
        while (date - *lastDate > maxStep) tick(*lastDate + maxStep, reducedMotion);
    }
    tick(date, reducedMotion);
}

double WarpClock::gaugePosition(double bytesPerSecond) {
    const double megabytes = std::max(bytesPerSecond / 1'000'000.0, 1.0);
    return std::min(std::log10(megabytes) / std::log10(7000.0), 1.0);
}

WarpClock::Head WarpClock::headAt(double filled) {
    // Staying just under 174 lets the loop find a track even for a full platter. 40 filled leaves
    // 26, then 6, so the head stands on track 2 at sector 6.
    double rest = std::min(double(sectorCount) - 0.001, std::max(filled, 0.0));
    for (int k = 0; k < trackCount; ++k) {
        const int n = trackSectors[k];
        if (n > rest) {
            return {k, rest, -std::numbers::pi / 2 + 0.21 * k + rest / n * 2 * std::numbers::pi};
        }
        rest -= n;
    }
    return {trackCount - 1, double(trackSectors[trackCount - 1]), -std::numbers::pi / 2 + 0.21 * 5 + 2 * std::numbers::pi};
}

} // namespace vuzavo
