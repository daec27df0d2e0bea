/*
 * Draws the parts of the Contacts sheets' panels with plain functions that keep no state. The
 * caller owns the layout: it paints ground() first, since that fills the whole panel, then sets
 * rows and dividers at offsets it works out itself. The row functions change the painter's font
 * and pen and do not restore them.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsSheetPanel.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo::sheet_panel {

namespace {
constexpr double inset = 14;
} // namespace

void ground(QPainter& p, const QRectF& rect) {
    p.fillPath(paint::roundedRect(rect, 14), paint::white(0.045));
    paint::strokeInside(p, rect, 14, paint::white(0.09), 1);
}

void divider(QPainter& p, const QRectF& panel, double y) {
    // One point is left free at each side for the panel's border. y is used as given, not counted
    // from the panel's top.
    p.fillRect(QRectF(panel.left() + 1, y, panel.width() - 2, 1), paint::white(0.06));
}

void row(QPainter& p, const QRectF& rect, const QString& symbol, const QString& text, const QColor& tint) {
    const QRectF inner = rect.adjusted(inset, 0, -inset, 0);
    const double box = paint::symbolBox(12);
    const QRectF icon(inner.left() + (22 - box) / 2, inner.center().y() - box / 2, box, box);
    // Only red, green and blue are compared, so white at any opacity takes the gradient.
    const bool white = tint.red() == 255 && tint.green() == 255 && tint.blue() == 255;
    drawSymbol(p, icon, symbol, white ? QBrush(paint::gradient(Theme::spectrumDiagonal(), icon)) : QBrush(tint),
               SymbolWeight::semibold);
    // The text starts 14 + 22 + 10 = 46 from the row's left edge, whatever the symbol's width.
    const double left = inner.left() + 22 + 10;
    const QFont font = paint::font(13, QFont::DemiBold);
    const paint::FittedText fitted = paint::fit(text, font, std::max(0.0, inner.right() - left), 0.75);
    QColor colour = tint;
    colour.setAlphaF(0.92f);
    p.setFont(fitted.font);
    p.setPen(colour);
    p.drawText(QRectF(left, inner.top(), fitted.width + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
               fitted.text);
}

void afterRow(QPainter& p, const QRectF& rect, const QString& counts) {
    const QRectF inner = rect.adjusted(inset, 0, -inset, 0);
    const QFont caption = paint::font(11, QFont::DemiBold, paint::Design::monospaced);
    p.setFont(caption);
    p.setPen(paint::colour(Theme::cyan, 0.9));
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, paint::upper(vuzavo::text(QStringLiteral("contacts.after"))));
    const QFont font = paint::font(20, QFont::Light, paint::Design::rounded);
    // The font and pen are set on the painter handed in, as it need not be p.
    paint::withShadow(p, inner, paint::colour(Theme::cyan, 0.7), 8, {}, [&](QPainter& painter) {
        painter.setFont(font);
        painter.setPen(paint::white(1));
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, counts);
    });
}

} // namespace vuzavo::sheet_panel
