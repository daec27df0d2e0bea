#pragma once

#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <functional>

namespace vuzavo {

// Like `scheduler.every(seconds, step)`, for a timer that may fire up to `tolerance` seconds late
// so that its wake-ups join others (a background sampler, a turning glyph): on the running
// application's main scheduler a Qt coarse timer when the tolerance is at least 5 % of the
// interval, otherwise (tests, smaller tolerances) the exact repeat. Called on the main thread;
// the handle cancels it.
TimerHandle everyLoosely(Scheduler& scheduler, double seconds, double tolerance, std::function<bool()> step);

} // namespace vuzavo
