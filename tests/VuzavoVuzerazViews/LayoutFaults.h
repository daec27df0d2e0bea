#pragma once

#include <QRectF>
#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;
class QWidget;

namespace vuzavo::testing {

// What a squeezed layout does to a screen that the cut-text check cannot see, in `root` as it
// stands: two visible widgets placed by the same layout that overlap (unless a negative spacing
// between them asks for it), a widget given less room than the least it asks for, and one that
// shows text (drawn, or as a label, button or accessible name) reaching outside any ancestor up
// to `root`, where the ancestor's edge hides part of it. Scroll areas are meant to show part of
// their content and stacked layers to lie over each other: neither counts, nor a bar floating
// over a list's rows while the list can scroll every row clear of it.
QStringList layoutFaults(QWidget& root);

// A text as drawn: the box its glyphs fill (ascent to descent), within the painter's clip, and
// the whole of that box, clip or not.
struct TextBox {
    QString text;
    QRectF box;
    QRectF whole;
};
// Each text `widget` draws itself (its children left out), in its coordinates.
std::vector<TextBox> textBoxes(QWidget& widget);
// Each text `draw` draws on a surface of `size`.
std::vector<TextBox> textBoxes(QSize size, const std::function<void(QPainter&)>& draw);

} // namespace vuzavo::testing
