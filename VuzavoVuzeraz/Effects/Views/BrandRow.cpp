/*
 * Draws a brand mark and a two-part name in a row of fixed height, with a voice button at its
 * right end. The constructor sets a height that holds both button and mark, resizeEvent places the
 * button, and paintEvent fits the name between the mark and wherever the button then stands.
 */
#include "VuzavoVuzeraz/Effects/Views/BrandRow.h"

#include "VuzavoVuzeraz/Effects/Views/VoiceButton.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

constexpr double spacing = 9;
constexpr double markPoints = 21;

QFont brandFont(int weight) {
    QFont f = paint::font(15, weight, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    return f;
}

} // namespace

BrandRow::BrandRow(VoicePlayer* voice, QWidget* parent) : QWidget(parent), voice_(new VoiceButton(voice, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(std::max<double>(VoiceButton::capsuleHeight, paint::symbolBox(markPoints)))));
    setAccessibleName(vuzavo::text(QStringLiteral("brand.primary")) + vuzavo::text(QStringLiteral("brand.secondary")));
}

QSize BrandRow::sizeHint() const { return {376, height()}; }

QSize BrandRow::minimumSizeHint() const { return {200, height()}; }

void BrandRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    voice_->move(width() - voice_->width(), (height() - voice_->height()) / 2);
}

void BrandRow::paintEvent(QPaintEvent*) {
    // The row is still: drawn once (its mark's glow is a blur), then copied whenever what lies
    // beneath repaints it.
    const QString primary = vuzavo::text(QStringLiteral("brand.primary"));
    const QString secondary = vuzavo::text(QStringLiteral("brand.secondary"));
    QPainter painter(this);
    // The string passed last holds what the drawing takes from beyond the row's own size: both
    // texts and the button's x, which sets the room for them. The line breaks keep the parts
    // apart.
    picture_.draw(
        painter, *this,
        [&](QPainter& p) {
            const double box = paint::symbolBox(markPoints);
            const QRectF mark(0, height() / 2.0 - box / 2, box, box);
            paint::withShadow(p, mark.adjusted(-2, -2, 2, 2), paint::colour(Theme::cyan, 0.7), 8, {}, [&](QPainter& q) {
                drawSymbol(q, mark, QStringLiteral("tornado"), paint::gradient(Theme::spectrumDiagonal(), mark),
                           SymbolWeight::bold);
            });
            double x = mark.right() + spacing;
            // The space between mark and button, less a gap on each side, and not below 0. With x
            // = 34 and the button at 276 it is 276 - 9 - 34 = 233.
            const double room = std::max(0.0, voice_->x() - spacing - x);
            const QFont bold = brandFont(QFont::Bold);
            const QFont regular = brandFont(QFont::Normal);
            // The first part of the name is served first and the second gets the rest: 233 - 90 -
            // 9 = 134 when the first is 90 wide. Once the room runs out, the second is left a box
            // one point wide.
            const double primaryWidth = std::min(room, paint::textWidth(primary, bold));
            p.setFont(bold);
            p.setPen(Qt::white);
            p.drawText(QRectF(x, 0, primaryWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, primary);
            x += primaryWidth + spacing;
            p.setFont(regular);
            p.setPen(paint::secondaryText());
            p.drawText(QRectF(x, 0, std::max(0.0, room - primaryWidth - spacing) + 1, height()),
                       Qt::AlignLeft | Qt::AlignVCenter, secondary);
        },
        primary + QLatin1Char('\n') + secondary + QLatin1Char('\n') + QString::number(voice_->x()));
}

} // namespace vuzavo
