#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"

#include "VuzavoVuzeraz/Effects/Views/EyeReadout.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

ValueLabel::ValueLabel(const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), font_(font), colour_(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ValueLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ValueLabel::setGlow(const QColor& colour, double radius) {
    glow_ = colour;
    glowRadius_ = radius;
    updateGeometry();
    update();
}

void ValueLabel::setTracking(double points) {
    font_.setLetterSpacing(QFont::AbsoluteSpacing, points);
    updateGeometry();
    update();
}

void ValueLabel::setEye(QSizeF swirl) {
    eye_ = swirl;
    updateGeometry();
    update();
}

QFont ValueLabel::shownFont() const {
    if (eye_.isEmpty() || text_.isEmpty()) return font_;
    const double scale = EyeReadout::stackScale(
        eye_, {QSizeF(paint::textWidth(text_, font_) + 2, paint::lineHeight(font_))});
    if (scale >= 1) return font_;
    QFont smaller = font_;
    smaller.setPointSizeF(font_.pointSizeF() * scale);
    return smaller;
}

QSize ValueLabel::sizeHint() const {
    const QFont font = shownFont();
    const int margin = glowRadius_ > 0 ? int(std::ceil(glowRadius_ / 2)) : 0;
    return {int(std::ceil(paint::textWidth(text_, font))) + 2 + 2 * margin,
            int(std::ceil(paint::lineHeight(font))) + 2 * margin};
}

QSize ValueLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ValueLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const paint::FittedText fitted = paint::fit(text_, shownFont(), width(), minScale_);
    auto draw = [&](QPainter& q) {
        q.setFont(fitted.font);
        q.setPen(colour_);
        q.drawText(rect(), int(alignment_ | Qt::AlignVCenter), fitted.text);
    };
    if (glowRadius_ > 0 && glow_.isValid()) {
        paint::withShadow(p, rect(), glow_, glowRadius_, {0, 0}, draw);
    } else {
        draw(p);
    }
}

} // namespace vuzavo
