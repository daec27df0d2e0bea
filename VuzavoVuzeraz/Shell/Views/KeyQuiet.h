#pragma once

class QWidget;

namespace vuzavo {

// Keys that press what has the focus (Return, Enter, Space) and arrive before the user could see
// where they land do nothing: a result that opened by itself as work ended, and the stop behind a
// layer that such a key has just closed. A second press of the key that closed a sheet is not
// repeated onto the opener or list the focus went back to (where it would start work, mark rows
// or switch module). Counted on the main scheduler's clock.
class KeyQuiet {
public:
    static constexpr double seconds = 0.5;

    // Whether `key` presses the focused stop.
    static bool pressesStop(int key);
    // Starts watching the application's keys (once; a layer does it as it is made), so that the
    // key that closes it is known.
    static void watchKeys();
    // A layer of `window` has closed, the focus given back: when the last key pressed was one
    // that presses the focused stop, such keys do nothing in the window for `seconds`. Any other
    // key or a click ends the quiet at once, as the user's own choice.
    static void layerClosed(const QWidget* window);
    // Whether such keys do nothing in `window` now.
    static bool isQuiet(const QWidget* window);
};

} // namespace vuzavo
