#pragma once

#include "VuzavoVuzeraz/Drives/DrivesTypes.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace vuzavo {
class CountingText;
}

// What the Drives views share in their painting: captions, glowing text and symbols, the
// connection tints, rates and byte counts.
namespace vuzavo::drivespaint {

QColor linkTint(DriveLink link);
// The link's symbol name.
QString linkSymbol(DriveLink link);
// "1.2 GB": the file-style byte count, zero as a number.
QString bytes(std::int64_t count);
// The percentage of a fraction, halves away from zero: 0.125 → "13 %".
QString percent(double fraction);
// "free of total" as the drives.freeOf text: the drive's free space and the size it is of.
QString freeOf(const DriveItem& drive);

// The small upper-case caption, drawn at `at` (top left); returns its width.
double caption(QPainter& painter, QPointF at, const QString& key, const QColor& tint, double maxWidth = 1e9);
double captionHeight();
// Text on one line inside `rect` with the alignment, shrinking to minScale before it is cut.
void line(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
          Qt::Alignment alignment, double minScale = 1, Qt::TextElideMode elide = Qt::ElideRight);
// Text wrapped at word breaks inside `rect` from its top; lines that do not fit the rect are
// reported to a review's cut recorder like an elided line.
void paragraph(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment alignment = Qt::AlignLeft);
// The same with a soft glow of `glow` (radius points) behind it.
void glowLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
              const QColor& glow, double radius, Qt::Alignment alignment, double minScale = 1);
// glowLine for a text whose changed digits roll into place (no glow when `glow` is invalid).
void countingLine(QPainter& painter, const QRectF& rect, const CountingText& text, const QFont& font,
                  const QColor& colour, const QColor& glow, double radius, Qt::Alignment alignment,
                  double minScale = 1);
// A symbol of `size` points centred at `centre`, in a brush, with an optional glow.
void symbol(QPainter& painter, QPointF centre, double size, const QString& name, const QBrush& brush,
            const QColor& glow = {}, double radius = 0);
// The spectrum diagonal over rect.
QBrush spectrum(const QRectF& rect, double opacity = 1);

// What a widget over the warp shows, kept as a picture: the warp beneath repaints every frame
// and with it the widgets above, which then only copy their picture. The picture is painted
// again after invalidate() (the model or the widget's own motion moved) or a change of size.
class PaintCache {
public:
    void invalidate() { dirty_ = true; }
    // Paints `widget` from the picture, made first with `paint` when needed.
    void paint(QWidget& widget, const std::function<void(QPainter&)>& paint);

private:
    QImage image_;
    bool dirty_ = true;
    paint::TextCutMemory cuts_;
};

} // namespace vuzavo::drivespaint
