#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <QSize>

#include <functional>
#include <vector>

class QPainter;
class QWidget;

namespace vuzavo::testing {

// Every text a person can meet in `root` as it stands: what its visible widgets draw (recorded
// from a render of it, pictures kept by the widgets included), their tooltips, accessible names
// and descriptions, and the texts of label and button widgets.
QStringList shownTexts(QWidget& root);
// Those of them that still hold an argument's place ("%1"): a text shown or said without the
// arguments it was made for.
QStringList unfilledTexts(QWidget& root);

// What the visible widgets of `root` draw, as a reader sees it: the text runs drawn on one
// baseline joined from left to right, each run's characters in the order they are drawn (a
// right-to-left run reversed), without invisible format characters.
QStringList drawnLines(QWidget& root);
// Each text the visible widgets of `root` draw, as a reader sees it: the runs drawn side by side
// on one baseline (a text of several scripts or directions) joined, without invisible format
// characters.
QStringList drawnTexts(QWidget& root);
// The same for what `draw` paints on a surface of `size`.
QStringList drawnLines(QSize size, const std::function<void(QPainter&)>& draw);
// Whether the application's font, or a face it falls back to, has a glyph for every character of
// `text` (a character none has is drawn as an empty box).
bool facesDraw(const QString& text);

// Each text run the visible widgets of `root` draw, with the colour it reaches the screen in: the
// pen's, its alpha taken down by the painter's opacity (a row drawn faded as a whole fades its
// texts too).
struct DrawnInk {
    QString text;
    QColor colour;
};
std::vector<DrawnInk> drawnInks(QWidget& root);
// The contrast a drawn ink reaches on an opaque `ground` once its alpha has blended it in.
double contrastOn(const DrawnInk& ink, const RGB& ground);

} // namespace vuzavo::testing
