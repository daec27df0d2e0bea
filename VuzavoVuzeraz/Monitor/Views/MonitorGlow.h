#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace vuzavo {

// The monitor screens' soft glows, blurred once and kept: a view redrawn every second (or every
// frame) draws the kept picture again until what glows changes.
namespace MonitorGlow {
// Draws what `paint` draws inside `bounds` with a glow of `colour` and `radius` under it. The
// drawing and its blurred copy are kept under `key` (with the bounds' size, colour, radius and
// pixel ratio), so `key` must name everything that changes the drawing.
// With `glowOnly` only the blurred copy is drawn (a blurred layer of its own).
void draw(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, const QString& key,
          const std::function<void(QPainter&)>& paint, bool glowOnly = false);
// Only the glow of a capsule filling `rect` (any width): one blurred capsule per height, colour and
// radius, stretched through its middle.
void capsule(QPainter& painter, const QRectF& rect, const QColor& colour, double radius);
// Only the glow of a filled circle of `diameter` centred on `centre`.
void dot(QPainter& painter, QPointF centre, double diameter, const QColor& colour, double radius);
// Pictures blurred so far (the review and the benchmark read it).
int blurs();
} // namespace MonitorGlow

} // namespace vuzavo
