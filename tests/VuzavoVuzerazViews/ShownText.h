#pragma once

#include <QString>
#include <QStringList>

#include <QRectF>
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

// What the visible widgets of `root` draw, as a reader sees it: the text runs drawn on one
// baseline joined from left to right, each run's characters in the order they are drawn (a
// right-to-left run reversed), without invisible format characters.
QStringList drawnLines(QWidget& root);
// The same for what `draw` paints on a surface of `size`.
QStringList drawnLines(QSize size, const std::function<void(QPainter&)>& draw);

// One run of text as the visible widgets of `root` draw it: its characters, the box its glyphs
// take in `root` (from the run's start, its advance and the font's ascent and descent) and the
// part of that box the painter's clip lets show.
struct DrawnRun {
    QString text;
    QRectF box;
    QRectF shown;
};
std::vector<DrawnRun> drawnRuns(QWidget& root);

} // namespace vuzavo::testing
