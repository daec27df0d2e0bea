/*
 * Draws the hovered arc's details as one card over the chart. The paint method takes the card's
 * corner from origin, fills the card there and writes two lines on it, with shareText supplying
 * the percentage. Nothing is kept between calls: the tip and the bounds alone decide where the
 * card lies and what it says.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensTooltip.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace vuzavo {

QPointF LensTooltip::origin(QPointF point, QSizeF bounds) {
    const double x = point.x();
    const double y = point.y();
    // 266 is the card's width of 250 plus a gap of 16. With bounds 800 wide, x = 300 puts the left
    // edge at 34, while x = 100 would give -166, so the card moves to the pointer's right at 116.
    double left =
        x < bounds.width() / 2 ? (x - 266 >= 4 ? x - 266 : x + 16) : (x + 266 <= bounds.width() - 4 ? x + 16 : x - 266);
    double top =
        y < bounds.height() / 2 ? (y - 76 >= 4 ? y - 76 : y + 16) : (y + 78 <= bounds.height() - 4 ? y + 16 : y - 76);
    // Where neither side has room, the top left corner stays in view: in a chart 300 wide, x = 200
    // gives -66, raised to 4.
    return {std::max(left, 4.0), std::max(top, 4.0)};
}

QString LensTooltip::shareText(double share) {
    // The decimal is chosen before rounding, so 0.0996 reads 10.0 and 0.1 reads 10.
    return QLocale().toString(share * 100, 'f', share < 0.1 ? 1 : 0) + QLocale().percent();
}

void LensTooltip::paint(QPainter& painter, const LensTip& tip, QSizeF bounds) {
    const QRectF card(origin(tip.point, bounds), cardSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paint::withShadow(painter, card.adjusted(-2, -2, 2, 6), QColor(0, 0, 0, 128), 12, QPointF(0, 4), [&](QPainter& p) {
        p.fillPath(paint::roundedRect(card, 13), QColor::fromRgbF(0.06f, 0.055f, 0.13f, 0.96f));
    });
    paint::strokeInside(painter, card, 13, paint::gradient(Theme::spectrumDiagonal(), card, 0.8), 1);

    const double left = card.left() + 12;
    const double right = card.right() - 12;
    // First line: colour square, title, cloud mark.
    const double line1 = card.top() + 20;
    painter.fillPath(paint::roundedRect(QRectF(left, line1 - 4.5, 9, 9), 2.5), paint::colour(tip.color));
    const QFont titleFont = paint::font(12.5, QFont::DemiBold);
    // Between the margins lie 226; the square and its gap take 16 and the cloud 18 (7 of gap, 11
    // of symbol), leaving 210 or 192.
    const double titleRoom = right - (left + 16) - (tip.cloud ? 18 : 0);
    const auto title = paint::fit(tip.title, titleFont, titleRoom, 1, Qt::ElideMiddle);
    painter.setFont(title.font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left + 16, line1 - 10, titleRoom, 20), Qt::AlignLeft | Qt::AlignVCenter, title.text);
    if (tip.cloud) {
        drawSymbol(painter, QRectF(left + 16 + title.width + 7, line1 - 5.5, 11, 11), QStringLiteral("icloud.fill"),
                   paint::colour(Theme::cyan), SymbolWeight::semibold);
    }
    // Second line: size, share, files.
    const double line2 = card.bottom() - 18;
    const QFont sizeFont = paint::font(12, QFont::Medium, paint::Design::monospaced);
    const QString size = ByteFormat::string(tip.size);
    painter.setFont(sizeFont);
    painter.setPen(paint::colour(Theme::cyan));
    painter.drawText(QRectF(left, line2 - 10, 140, 20), Qt::AlignLeft | Qt::AlignVCenter, size);
    const QFont small = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
    painter.setFont(small);
    painter.setPen(paint::secondaryText());
    // Measured in the font the size was drawn with, not the smaller one set by now.
    const double shareLeft = left + paint::textWidth(size, sizeFont) + 8;
    painter.drawText(QRectF(shareLeft, line2 - 10, 80, 20), Qt::AlignLeft | Qt::AlignVCenter, shareText(tip.share));
    painter.drawText(QRectF(left, line2 - 10, right - left, 20), Qt::AlignRight | Qt::AlignVCenter,
                     countText(QStringLiteral("lens.files"), tip.files));
    painter.restore();
}

} // namespace vuzavo
