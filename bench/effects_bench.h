#pragma once

// What the effects benchmarks share.

#include "VuzavoVuzeraz/Effects/DaziruClock.h"

namespace vuzavo::bench {

// A clock already at its phase's speed, density, sweep and energy, as after a few seconds.
inline void settle(DaziruClock& clock, ScanPhase phase) {
    clock.setPhaseTargets(phase);
    clock.speed = clock.targetSpeed;
    clock.density = clock.targetDensity;
    clock.sweep = clock.targetSweep;
    clock.energy = clock.targetEnergy;
}

} // namespace vuzavo::bench
