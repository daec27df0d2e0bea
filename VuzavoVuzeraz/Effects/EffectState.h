#pragma once

namespace vuzavo {

// Screen-wide effect marks that views poll on each frame. Main thread only.
class EffectState {
public:
    static EffectState& shared() {
        static EffectState state;
        return state;
    }

    // Until this moment (Scheduler::main() seconds) the screen glitches; set while the
    // folder-not-readable line plays.
    double glitchUntil = 0;
};

} // namespace vuzavo
