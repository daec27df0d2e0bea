/*
 * Draws a fixed-height row on a rounded panel: a ringed checkmark at the left, and beside it a
 * small caption above a large value. Painting goes through look_, which is handed the current
 * texts and calls paintLook when the picture has to be drawn anew. The halo's glow is kept apart
 * from that picture and follows the widget's size instead.
 */
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo {

namespace {

constexpr double padding = 14;
constexpr double ring = 42;
constexpr double spacing = 13;
constexpr double radius = 16;

// The letter spacing belongs to the font, so the caption is fitted with the same font it is drawn
// in.
QFont captionFont() {
    QFont f = paint::font(9.5, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    return f;
}

QFont valueFont() { return paint::font(26, QFont::Light, paint::Design::rounded); }

} // namespace

FreedLine::FreedLine(const QString& titleKey, const QString& value, QWidget* parent)
    : QWidget(parent), titleKey_(titleKey), value_(value), halo_(new Halo(this)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(vuzavo::text(titleKey) + QLatin1Char(' ') + value);
}

// The accessible name contains the value, so it is rebuilt here along with the repaint.
void FreedLine::setValue(const QString& value) {
    value_ = value;
    setAccessibleName(vuzavo::text(titleKey_) + QLatin1Char(' ') + value);
    update();
}

QSize FreedLine::sizeHint() const { return {360, fixedHeight}; }

// 2 * 14 + 42 + 13 + 40 = 123 wide, which leaves the texts 40.
QSize FreedLine::minimumSizeHint() const { return {int(2 * padding + ring + spacing + 40), fixedHeight}; }

void FreedLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The glow's outline is built from the current rect, so it has to be set again at each new
    // size.
    halo_->setGlows({{paint::roundedRect(QRectF(rect()), radius), paint::colour(Theme::violet, 0.35), 14, {}}});
}

void FreedLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QString caption = vuzavo::text(titleKey_);
    // The null character keeps the two texts apart in the key: without it "ab" with "c" and "a"
    // with "bc" would look the same.
    look_.draw(p, *this, [this](QPainter& q) { paintLook(q); }, caption + QChar(0) + value_);
}

void FreedLine::paintLook(QPainter& p) {
    ++lookPaints_;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(paint::roundedRect(r, radius), paint::gradient(Theme::spectrumDiagonal(), r, 0.1));
    paint::strokeInside(p, r, radius, paint::gradient(Theme::spectrumDiagonal(), r, 0.7), 1);

    const QRectF circle(padding, r.center().y() - ring / 2, ring, ring);
    paint::strokeInside(p, circle, ring / 2, paint::gradient(Theme::spectrumDiagonal(), circle), 1.5);
    const double box = paint::symbolBox(17);
    const QRectF check(circle.center().x() - box / 2, circle.center().y() - box / 2, box, box);
    paint::withShadow(p, circle.adjusted(-2, -2, 2, 2), paint::colour(Theme::cyan, 0.8), 8, {}, [&](QPainter& q) {
        drawSymbol(q, check, QStringLiteral("checkmark"), paint::gradient(Theme::spectrumDiagonal(), check),
                   SymbolWeight::semibold);
    });

    const double x = circle.right() + spacing;
    // x is 14 + 42 + 13 = 69, so a width of 360 leaves 277; below 83 the result would be negative
    // and is held at 0.
    const double available = std::max(0.0, r.width() - x - padding);
    const paint::FittedText caption = paint::fit(paint::upper(vuzavo::text(titleKey_)), captionFont(), available, 0.6);
    const paint::FittedText value = paint::fit(value_, valueFont(), available, 0.6);
    const double captionHeight = paint::lineHeight(caption.font);
    const double valueHeight = paint::lineHeight(value.font);
    // Centres both lines as one block; the gap of 3 must match the one added to y after the
    // caption.
    double y = r.center().y() - (captionHeight + 3 + valueHeight) / 2;

    p.setFont(caption.font);
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(x, y, available + 1, captionHeight), Qt::AlignLeft | Qt::AlignVCenter, caption.text);
    y += captionHeight + 3;

    const QRectF valueRect(x, y, available + 1, valueHeight);
    paint::withShadow(p, valueRect, paint::colour(Theme::violet, 0.8), 10, {}, [&](QPainter& q) {
        q.setFont(value.font);
        q.setPen(Qt::white);
        q.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, value.text);
    });
}

} // namespace vuzavo
