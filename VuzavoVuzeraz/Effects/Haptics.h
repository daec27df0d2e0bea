#pragma once

namespace vuzavo {

// Haptic feedback of the trackpad. Linux desktops offer no such performer, so both patterns do
// nothing here; callers still call them where the feedback belongs.
class Haptics {
public:
    // The level-change pattern at the end of a clean (three times, 0.09 s apart).
    static void finish() {}
    // The alignment pattern (rail toggles, selection changes).
    static void alignment() {}
};

} // namespace vuzavo
