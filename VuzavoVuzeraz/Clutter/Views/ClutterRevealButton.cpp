/*
 * Draws a reveal button into a box its caller laid out and passes a press on to the given function
 * or, without one, to the shared helper.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterRevealButton.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo {

void ClutterRevealButton::paint(QPainter& painter, const QRectF& box, bool hovering) {
    // The saved state keeps the pen, brush and antialiasing set here from reaching what the row
    // draws next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::white(hovering ? 0.16 : 0.07));
    painter.drawEllipse(box);
    const double glyph = paint::symbolBox(9.5);
    drawSymbol(painter, QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph),
               QStringLiteral("magnifyingglass"), paint::white(0.7), SymbolWeight::bold);
    painter.restore();
}

void ClutterRevealButton::press(const QString& path, const std::function<void(const QString&)>& reveal) {
    if (reveal) {
        reveal(path);
    } else {
        Reveal::show(path);
    }
}

} // namespace vuzavo
