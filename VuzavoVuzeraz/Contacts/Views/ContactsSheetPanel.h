#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace vuzavo::sheet_panel {

// The summary panels of the Contacts sheets: a faint rounded ground, one-point dividers and rows
// of a gradient (or tinted) symbol beside a line of text, inset 14 points.
void ground(QPainter& painter, const QRectF& rect);
void divider(QPainter& painter, const QRectF& panel, double y);
// A row: the symbol in a 22-point column and the text in the tint at 92 %; the symbol is filled
// with the diagonal spectrum when the tint is white, else with the tint.
void row(QPainter& painter, const QRectF& rect, const QString& symbol, const QString& text, const QColor& tint);
// The confirmation's after row: the caption "contacts.after" and the counts with a cyan glow.
void afterRow(QPainter& painter, const QRectF& rect, const QString& counts);

} // namespace vuzavo::sheet_panel
