#pragma once

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace vuzavo {

// The keys of a focused button. Return and Enter press it as Space does (a plain button only
// takes Space): the focused action starts with the key people expect. The arrows that no group
// of like stops took (a strip of chips, a column of cards) move to the stop before or after it
// within the part of the window that holds it (an open sheet, a module's screen, the rail) and
// stop at its ends, so no arrow takes the keyboard out of it. True when the key was taken.
bool pressOnReturn(QAbstractButton& button, QKeyEvent* event);

// Marks a part of a window that the arrows on its buttons never leave.
void boundArrows(QWidget* part);

} // namespace vuzavo
