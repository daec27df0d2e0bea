#pragma once

class QAbstractButton;
class QKeyEvent;

namespace vuzavo {

// Return and Enter press a focused button as Space does (a plain button only takes Space): the
// focused action starts with the key people expect. True when the key was taken.
bool pressOnReturn(QAbstractButton& button, QKeyEvent* event);

} // namespace vuzavo
