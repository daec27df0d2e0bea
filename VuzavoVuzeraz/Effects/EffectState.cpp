/*
 * Turns a glitch's remaining time into a flickering strength.
 */
#include "VuzavoVuzeraz/Effects/EffectState.h"

#include "VuzavoVuzeraz/Effects/Motion.h"

#include <algorithm>
#include <cmath>

namespace vuzavo {

double EffectState::glitchAmount(double now) const {
    double remaining = glitchUntil - now;
    if (!(remaining > 0) || Motion::reduced()) return 0;
    // With 0.1 s left the fade factor is 0.4.
    return std::min(remaining * 4, 1.0) * (0.55 + 0.45 * std::sin(37 * now));
}

} // namespace vuzavo
