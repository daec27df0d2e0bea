#pragma once

#include <limits>

namespace vuzavo {

// Screen-wide effect marks that views poll on each frame. Main thread only.
class EffectState {
public:
    static EffectState& shared() {
        static EffectState state;
        return state;
    }

    // Until this moment (Scheduler::main() seconds) the screen glitches; set while the
    // folder-not-readable line plays. The distant past until then.
    double glitchUntil = -std::numeric_limits<double>::infinity();

    // The glitch's strength at a moment, 0...1: it flickers between 0.1 and 1 about six times a
    // second and fades out over its last quarter second; 0 once over and under reduced motion.
    double glitchAmount(double now) const;
};

} // namespace vuzavo
