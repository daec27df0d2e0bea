/*
 * Paints the pieces of a strip straight onto the caller's painter, keeping no state of its own.
 * Each piece is centred vertically in the given height, and horizontal room is settled by the
 * caller through `right`. paintFact returns its left edge, which can serve as the `right` of the
 * next piece, so facts are laid from the trailing edge inwards before the headline takes what
 * remains.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorRow.h"

#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

// The tint reaches the glow's cache key through the glow colour, but the symbol does not, so
// glowKey has to differ between symbols. The glow's opacity scales with the tint's: 0.5 gives
// 0.35.
void MonitorRow::paintSymbol(QPainter& p, double height, const QString& symbol, const QColor& tint,
                             const QString& glowKey) {
    const double box = paint::symbolBox(19);
    const QRectF symbolRect(11 + (34 - box) / 2, (height - box) / 2, box, box);
    QColor glow = tint;
    glow.setAlphaF(0.7 * tint.alphaF());
    MonitorGlow::draw(p, symbolRect, glow, 6, glowKey,
                      [&](QPainter& q) { drawSymbol(q, symbolRect, symbol, tint, SymbolWeight::medium); });
}

void MonitorRow::paintHeadline(QPainter& p, double right, double height, const QString& value, const QString& caption) {
    const QFont big = paint::font(17, QFont::Light, paint::Design::rounded);
    const QFont small = paint::font(10.5, QFont::Medium);
    const double bigH = paint::lineHeight(big), smallH = paint::lineHeight(small);
    // The two lines and the 1-point gap are centred as one block: lines of 20 and 13 in a height
    // of 52 start at 9.
    const double top = (height - bigH - 1 - smallH) / 2;
    // Stops at zero when the facts leave no room, so the width never turns negative.
    const double available = std::max(0.0, right - 6 - textLeft);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRectF(textLeft, top, available, bigH), Qt::AlignLeft | Qt::AlignVCenter, paint::elide(value, big, available));
    p.setFont(small);
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(textLeft, top + bigH + 1, available, smallH), Qt::AlignLeft | Qt::AlignVCenter,
               paint::elide(caption, small, available));
}

double MonitorRow::paintFact(QPainter& p, double right, double height, const QString& titleKey, const QString& value,
                             double tracking) {
    QFont titleFont = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    const QFont valueFont = paint::font(13, QFont::Medium, paint::Design::monospaced);
    const QString title = paint::upper(text(titleKey));
    // The wider of title and value sets the column, so neither is cut here, however long it is.
    const double w = std::max(paint::textWidth(title, titleFont), paint::textWidth(value, valueFont));
    const double titleH = paint::lineHeight(titleFont), valueH = paint::lineHeight(valueFont);
    const double top = (height - titleH - 2 - valueH) / 2;
    p.setFont(titleFont);
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(right - w, top, w + 1, titleH), Qt::AlignRight | Qt::AlignVCenter, title);
    p.setFont(valueFont);
    p.setPen(paint::white(0.92));
    p.drawText(QRectF(right - w, top + titleH + 2, w + 1, valueH), Qt::AlignRight | Qt::AlignVCenter, value);
    return right - w;
}

} // namespace vuzavo
