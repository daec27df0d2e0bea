#pragma once

namespace vuzavo {

// Haptic feedback of the trackpad. Linux desktops offer no haptic performer, so both patterns do
// nothing here; callers still call them where the feedback belongs. Main thread; both return at
// once.
namespace Haptics {

// The level-change pattern at the end of a run (three pulses, 0.09 s apart).
inline void finish() {}
// The alignment pattern (rail toggles, selection changes).
inline void alignment() {}

} // namespace Haptics

} // namespace vuzavo
