#pragma once

// Like a browser's focus-visible: the keyboard focus ring is drawn only once the keyboard is
// used; a mouse press hides it again until the next key. A window opened without a key press
// shows no ring on whatever took the focus first. Watched application-wide once the
// application object exists.
namespace vuzavo::paint {

bool focusVisible();
// Tests start from a window opened without a key press.
void forgetKeyboardUse();

// While one lives, mouse presses are clicks a key makes on the keyboard's behalf (a list pressing
// its current stop): they leave the rings shown.
class KeyedClicks {
public:
    KeyedClicks();
    ~KeyedClicks();
    KeyedClicks(const KeyedClicks&) = delete;
    KeyedClicks& operator=(const KeyedClicks&) = delete;
};

} // namespace vuzavo::paint
