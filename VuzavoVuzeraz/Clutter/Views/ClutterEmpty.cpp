#include "VuzavoVuzeraz/Clutter/Views/ClutterEmpty.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo {

void ClutterEmpty::paint(QPainter& painter, const QRectF& area, const QString& titleKey) {
    const QFont font = paint::font(14, QFont::Medium);
    const double box = paint::symbolBox(34);
    const double block = box + 12 + paint::lineHeight(font);
    // Half the spare height goes above the block: with an area 300 high and a block of 100,
    // drawing starts 100 below the area's top. An area shorter than the block gives a negative
    // offset, so the block overflows equally at both ends.
    const double top = area.top() + (area.height() - block) / 2;
    const QRectF seal(area.center().x() - box / 2, top, box, box);
    drawSymbol(painter, seal, QStringLiteral("checkmark.seal.fill"), paint::gradient(Theme::spectrumDiagonal(), seal));
    painter.setFont(font);
    painter.setPen(paint::white(0.7));
    painter.drawText(QRectF(area.left(), top + box + 12, area.width(), paint::lineHeight(font)), Qt::AlignCenter,
                     text(titleKey));
}

void ClutterEmpty::paintFailed(QPainter& painter, const QRectF& area) {
    const QFont font = paint::font(14, QFont::Medium);
    const QFont hintFont = paint::font(12, QFont::Normal);
    const double box = paint::symbolBox(30);
    // This sum must match the steps that advance y below (12 after the symbol, 6 between the
    // texts), or the block drifts off centre.
    const double block = box + 12 + paint::lineHeight(font) + 6 + paint::lineHeight(hintFont);
    double y = area.top() + (area.height() - block) / 2;
    drawSymbol(painter, QRectF(area.center().x() - box / 2, y, box, box),
               QStringLiteral("exclamationmark.triangle.fill"), paint::colour(Theme::amber, 0.9));
    y += box + 12;
    painter.setFont(font);
    painter.setPen(paint::white(0.75));
    painter.drawText(QRectF(area.left(), y, area.width(), paint::lineHeight(font)), Qt::AlignCenter,
                     text(QStringLiteral("clutter.failed")));
    y += paint::lineHeight(font) + 6;
    painter.setFont(hintFont);
    painter.setPen(paint::secondaryText());
    painter.drawText(QRectF(area.left(), y, area.width(), paint::lineHeight(hintFont)), Qt::AlignCenter,
                     text(QStringLiteral("clutter.failedHint")));
}

void ClutterEmpty::paintFiltered(QPainter& painter, const QRectF& area) {
    painter.setFont(paint::font(13, QFont::Normal));
    painter.setPen(paint::secondaryText());
    painter.drawText(area, Qt::AlignCenter, text(QStringLiteral("detail.empty")));
}

} // namespace vuzavo
