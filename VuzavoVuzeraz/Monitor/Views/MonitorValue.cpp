/*
 * Shows a value in white over a glow in its tint, shrinking the text to the widget's width. Each
 * paint picks the font size first and then hands the fitted text to MonitorGlow, which blurs again
 * only when the text, size or colour differs from the pictures it holds.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorValue.h"

#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

MonitorValue::MonitorValue(const QString& text, const QColor& tint, QWidget* parent)
    : QWidget(parent), text_(text), tint_(tint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QFont MonitorValue::valueFont() { return paint::font(22, QFont::Light, paint::Design::rounded); }

void MonitorValue::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    update();
}

void MonitorValue::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

QSize MonitorValue::sizeHint() const {
    const QFont font = valueFont();
    return {static_cast<int>(std::ceil(paint::textWidth(text_, font))), static_cast<int>(std::ceil(paint::lineHeight(font)))};
}

// Lets a layout make the widget narrower than its text, which is what sets off the shrinking in
// paintEvent.
QSize MonitorValue::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MonitorValue::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Shrinks in small steps until the text fits (font sizes round, so one scaling may miss),
    // down to 60 %; only then is it cut.
    QFont font = valueFont();
    const double base = font.pointSizeF();
    double scale = 1;
    while (paint::textWidth(text_, font) > width() && scale > 0.6) {
        // Each step scales the base size, not the last one, so rounding does not add up: a base of
        // 20 goes 20, 19.2, 18.4 and so on, with 12 as the floor.
        scale = std::max(0.6, scale - 0.04);
        font.setPointSizeF(base * scale);
    }
    const paint::FittedText fitted = paint::fit(text_, font, width(), 1);
    // Only as wide as the text plus a point for rounding, which keeps the blurred picture small:
    // 50.3 gives 52, unless the widget is narrower.
    const QRectF box(0, 0, std::min<double>(width(), std::ceil(fitted.width) + 1), height());
    // The font size is part of the key because the same text can be drawn at different sizes.
    MonitorGlow::draw(p, box, paint::colour({tint_.redF(), tint_.greenF(), tint_.blueF()}, 0.7 * tint_.alphaF()), 8,
                      QStringLiteral("value|") + fitted.text + QString::number(fitted.font.pointSizeF()),
                      [&](QPainter& q) {
                          q.setFont(fitted.font);
                          q.setPen(Qt::white);
                          q.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
                      });
}

} // namespace vuzavo
