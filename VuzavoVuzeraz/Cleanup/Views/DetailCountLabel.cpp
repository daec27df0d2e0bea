#include "VuzavoVuzeraz/Cleanup/Views/DetailCountLabel.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

QFont countFont() { return paint::font(11, QFont::Normal, paint::Design::monospaced); }

} // namespace

DetailCountLabel::DetailCountLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DetailCountLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setFixedSize(int(std::ceil(paint::textWidth(text, countFont()))) + 1,
                 int(std::ceil(paint::lineHeight(countFont()))));
    update();
}

void DetailCountLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(countFont());
    p.setPen(paint::secondaryText());
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text_);
}

} // namespace vuzavo
