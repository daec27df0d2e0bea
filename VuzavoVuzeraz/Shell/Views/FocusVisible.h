#pragma once

// Like a browser's focus-visible: the keyboard focus ring is drawn only once the keyboard is
// used; a mouse press hides it again until the next key. A window opened without a key press
// shows no ring on whatever took the focus first. Watched application-wide once the
// application object exists.
namespace vuzavo::paint {

bool focusVisible();
// Tests start from a window opened without a key press.
void forgetKeyboardUse();

} // namespace vuzavo::paint
