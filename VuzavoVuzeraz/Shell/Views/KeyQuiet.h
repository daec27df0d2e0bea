#pragma once

class QWidget;

namespace vuzavo {

// Keys that arrive before the user could see where they land do nothing: a result that opened by
// itself as work ended, and the stop behind a layer that such a key has just closed. A second
// press of the key that closed a sheet is not repeated onto the opener or list the focus went
// back to, nor onto what lies behind it: Return, Enter and Space would start work, mark rows or
// switch module there, Escape would close the detail under the sheet or go up a folder. Counted
// on the main scheduler's clock and, for keys the window system stamps, from when each key was
// pressed, so a key pressed in time but handled late (a busy machine) is quiet all the same.
class KeyQuiet {
public:
    static constexpr double seconds = 0.5;

    // Whether `key` presses the focused stop.
    static bool pressesStop(int key);
    // Starts watching the application's keys (once; a layer does it as it is made), so that the
    // key that closes it is known.
    static void watchKeys();
    // A layer of `window` has closed, the focus given back: when the last key pressed was one
    // that presses the focused stop (or Escape), keys of that kind do nothing in the window for
    // `seconds`. Any other key or a click ends the quiet at once, as the user's own choice.
    static void layerClosed(const QWidget* window);
    // Whether keys that press the focused stop do nothing in `window` now.
    static bool isQuiet(const QWidget* window);
};

} // namespace vuzavo
