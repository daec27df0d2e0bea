/*
 * Paints one line of upper-case text looked up from a stored key. Measuring and painting both go
 * through shownText() and captionFont(), so the letter spacing counts in the size hint. The
 * accessible name keeps the looked-up text in its own case.
 */
#include "VuzavoVuzeraz/Shell/Views/Caption.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
QFont captionFont() {
    QFont f = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    return f;
}
} // namespace

Caption::Caption(const QString& titleKey, const QColor& tint, QWidget* parent)
    : QWidget(parent), titleKey_(titleKey), tint_(tint) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(vuzavo::text(titleKey));
}

QString Caption::shownText() const { return paint::upper(vuzavo::text(titleKey_)); }

void Caption::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

QSize Caption::sizeHint() const {
    const QFont font = captionFont();
    return {int(std::ceil(paint::textWidth(shownText(), font))), int(std::ceil(paint::lineHeight(font)))};
}

// The zero width lets a layout squeeze the caption below the width of its text; paintEvent() then
// fits the line into whatever width it got.
QSize Caption::minimumSizeHint() const { return {0, sizeHint().height()}; }

void Caption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const paint::FittedText fitted = paint::fit(shownText(), captionFont(), width(), 0.6);
    p.setFont(fitted.font);
    p.setPen(tint_);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
}

} // namespace vuzavo
