#pragma once

#include "VuzavoVuzeraz/Shell/ScanPhase.h"

#include <optional>

namespace vuzavo {

// The eased animation values of one swirl. The hosting view sets the targets; `tick` moves every
// value toward its target once per frame. Times are monotonic seconds (Scheduler::main()).
class DaziruClock {
public:
    DaziruClock();

    double phase = 40.0; // accumulated rotation; grows by `speed` per second
    double time = 0;     // animation seconds accumulated by `tick`
    double speed = 0.25;
    double density = 0.6;
    double sweep = 0;
    double progress = 0;
    double energy = 0;
    double voice = 0;
    std::optional<double> shockStart; // the `time` at which the last shock wave started

    double targetSpeed = 0.25;
    double targetDensity = 0.6;
    double targetSweep = 0;
    double targetProgress = 0;
    double targetEnergy = 0;

    double tiltX = 0;
    double tiltY = 0;
    double targetTiltX = 0;
    double targetTiltY = 0;

    bool isMain = false;
    std::optional<double> lastDate;
    bool reportsFrameRate = false;
    int frames = 0;
    double frameWindowStart = 0;

    // Advances every eased value to `now`. The first call only records the moment; a step is
    // capped at 0.05 s, so a long pause resumes smoothly.
    void tick(double now);
    // The same for a view drawn less often than 20 times a second: a gap of up to `longestGap`
    // seconds is stepped through in pieces of 0.05 s, so the swirl keeps its speed; a longer
    // pause still advances 0.05 s only.
    void tickThrough(double now, double longestGap);
    // Counts a drawn frame; with DAZIRU_FPS the main clock logs "fps: <frames>" once per second.
    void countDrawnFrame();

    // The four phase targets of a scan phase.
    void setPhaseTargets(ScanPhase phase);
};

} // namespace vuzavo
