/*
 * Shows one line of text that asks for its full measured width but accepts less, fitting the font
 * to the real width at each paint.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorNote.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

MonitorNote::MonitorNote(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // Clicks and hovering go through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QFont MonitorNote::noteFont() { return paint::font(10.5, QFont::Medium); }

// An unchanged text returns early, so repeated updates cost no repaint.
void MonitorNote::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    update();
}

QSize MonitorNote::sizeHint() const {
    const QFont font = noteFont();
    return {static_cast<int>(std::ceil(paint::textWidth(text_, font))), static_cast<int>(std::ceil(paint::lineHeight(font)))};
}

// A least width of zero lets a layout squeeze the note below its text; paintEvent then shrinks or
// cuts it.
QSize MonitorNote::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MonitorNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const paint::FittedText fitted = paint::fit(text_, noteFont(), width(), 0.7);
    p.setFont(fitted.font);
    p.setPen(paint::secondaryText());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
}

} // namespace vuzavo
