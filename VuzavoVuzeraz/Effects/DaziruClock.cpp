/*
 * Eases a set of animation values toward their targets, one step per tick. A scan phase picks four
 * of the targets, and the voice level is read from the shared meter instead. The eased speed then
 * drives the accumulated phase, and the main clock also publishes it to the sound input.
 */
#include "VuzavoVuzeraz/Effects/DaziruClock.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vuzavo {

namespace {

// Closes a share of the gap that depends on elapsed time, so the frame rate hardly matters: at
// rate 5, a 0.05 s step covers 1 - exp(-0.25), about 22%.
void ease(double& value, double target, double rate, double dt) {
    value += (target - value) * (1 - std::exp(-rate * dt));
}

struct PhaseTargets {
    double speed, density, sweep, energy;
};

PhaseTargets targetsOf(ScanPhase phase) {
    switch (phase) {
    case ScanPhase::ready:
        return {0.25, 0.6, 0, 0.15};
    case ScanPhase::scanning:
        return {1.3, 1.0, 1.0, 0.6};
    case ScanPhase::done:
        return {0.5, 0.85, 0, 0.4};
    case ScanPhase::cleaning:
        return {3.2, 1.0, 0, 1.0};
    case ScanPhase::clean:
        return {0.15, 0.38, 0, 0.05};
    }
    return {0.25, 0.6, 0, 0.15};
}

} // namespace

DaziruClock::DaziruClock() : reportsFrameRate(daziru::platform::envValue("DAZIRU_FPS").has_value()) {}

void DaziruClock::setPhaseTargets(ScanPhase phase) {
    PhaseTargets targets = targetsOf(phase);
    targetSpeed = targets.speed;
    targetDensity = targets.density;
    targetSweep = targets.sweep;
    targetEnergy = targets.energy;
}

// A gap of 0.12 s within the limit becomes steps of 0.05, 0.05 and about 0.02 s.
void DaziruClock::tickThrough(double now, double longestGap) {
    if (lastDate && now - *lastDate <= longestGap) {
        while (now - *lastDate > 0.05) tick(*lastDate + 0.05);
    }
    tick(now);
}

void DaziruClock::tick(double now) {
    if (!lastDate) {
        lastDate = now;
        return;
    }
    double dt = now - *lastDate;
    // Written as a negation so that NaN is turned away along with a repeated or earlier time.
    if (!(dt > 0)) return;
    dt = std::min(dt, 0.05);
    lastDate = now;

    // Under reduced motion the scanning target of 1.3 becomes 1.0 * 0.35 = 0.35.
    double speedTarget = Motion::reduced() ? std::min(targetSpeed, 1.0) * 0.35 : targetSpeed;
    ease(tiltX, targetTiltX, 5, dt);
    ease(tiltY, targetTiltY, 5, dt);
    ease(density, targetDensity, 1.6, dt);
    ease(sweep, targetSweep, 3, dt);
    ease(speed, speedTarget, 2.4, dt);
    ease(progress, targetProgress, 6, dt);
    ease(energy, targetEnergy, 2.4, dt);
    double level = VoiceMeter::shared().level;
    // Rises about three times as fast as it falls, so speech shows at once and fades gently.
    ease(voice, level, voice < level ? 28 : 9, dt);
    phase += dt * speed;
    time += dt;
    if (isMain) SoundInput::shared().speed.store(static_cast<float>(speed), std::memory_order_relaxed);
}

void DaziruClock::countDrawnFrame() {
    if (!isMain || !reportsFrameRate) return;
    ++frames;
    if (time - frameWindowStart >= 1) {
        daziru::platform::logLine("fps", std::to_string(frames));
        frames = 0;
        frameWindowStart = time;
    }
}

} // namespace vuzavo
