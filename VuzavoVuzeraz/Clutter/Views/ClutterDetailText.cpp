/*
 * Measures and draws a single line with one shared font, so that the height callers lay out with
 * matches the painted text.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterDetailText.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

QFont ClutterDetailText::font() { return paint::font(9.5, QFont::Normal, paint::Design::monospaced); }

double ClutterDetailText::height() { return paint::lineHeight(font()); }

void ClutterDetailText::paint(QPainter& painter, const QRectF& rect, const QString& text,
                              Qt::TextElideMode truncation) {
    const QFont shown = font();
    painter.setFont(shown);
    painter.setPen(paint::secondaryText());
    // Cut to the rect's width first, since drawText itself adds no ellipsis.
    const QString line = paint::elide(text, shown, rect.width(), truncation);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line);
}

} // namespace vuzavo
