#pragma once

#include <vector>

class QWidget;

namespace vuzavo {

// The stops of a module's screen in the order they are drawn, which Tab follows: the screen's
// parts (its own children: the content, the side panel) from left to right, and within a part
// what lies above before what lies below and, side by side, what lies left before what lies
// right. A part is cut at its widest gap first, so columns that lie further apart than the rows
// within them are read one after the other, unless one of them lies in a single row of the other
// (a header with stops at both ends, over a line further down, reads as rows). The stops inside a
// scroll area that is no stop itself (a column of cards) keep that area's own order, at the area's
// place. Open sheets are left out: they hold the keyboard themselves.
std::vector<QWidget*> drawnStops(const QWidget* screen);

} // namespace vuzavo
