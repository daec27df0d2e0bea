#pragma once

#include <QString>
#include <QStringList>

#include <QSize>

#include <functional>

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

} // namespace vuzavo::testing
