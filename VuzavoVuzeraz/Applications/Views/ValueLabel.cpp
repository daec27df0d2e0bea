/*
 * Draws a line of text whose font may be scaled down to suit the eye of a swirl. The font as set
 * is never altered by the scaling: shownFont() works out the reduced one each time, for the size
 * hint and for painting alike, so the two agree. Labels in a stack each hold the whole list, and a
 * change to one lays out all of them again.
 */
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
    relayOut();
}

void ValueLabel::setGlow(const QColor& colour, double radius) {
    glow_ = colour;
    glowRadius_ = radius;
    relayOut();
}

void ValueLabel::setTracking(double points) {
    font_.setLetterSpacing(QFont::AbsoluteSpacing, points);
    relayOut();
}

// Clearing the stack makes this label fit the eye alone; the other labels of a former stack keep
// their lists.
void ValueLabel::setEye(QSizeF swirl) {
    eye_ = swirl;
    stack_.clear();
    relayOut();
}

void ValueLabel::stackInEye(QSizeF swirl, const std::vector<ValueLabel*>& stack) {
    for (ValueLabel* label : stack) {
        label->eye_ = swirl;
        label->stack_.assign(stack.begin(), stack.end());
        label->relayOut();
    }
}

void ValueLabel::setEyeLeast(double scale) {
    eyeLeast_ = scale;
    relayOut();
}

void ValueLabel::relayOut() {
    // A line of a stack in an eye changes the scale of every line in it.
    if (stack_.empty()) {
        updateGeometry();
        update();
    }
    for (ValueLabel* label : stack_) {
        // The list holds QPointers, which turn null when a label is deleted.
        if (!label) continue;
        label->updateGeometry();
        label->update();
    }
}

// Half the glow's radius, rounded up: 12 gives 6, and no glow gives 0.
int ValueLabel::margin() const { return glowRadius_ > 0 ? int(std::ceil(glowRadius_ / 2)) : 0; }

QFont ValueLabel::shownFont() const {
    // Without an eye nothing limits the size. An empty label is skipped only when alone: in a
    // stack it still takes up its line's height.
    if (eye_.isEmpty() || (stack_.empty() && text_.isEmpty())) return font_;
    std::vector<EyeReadout::Line> lines;
    std::size_t mine = 0;
    auto add = [&](const ValueLabel& label) {
        if (&label == this) mine = lines.size();
        const double width = label.text_.isEmpty() ? 0 : paint::textWidth(label.text_, label.font_) + 2;
        lines.push_back({QSizeF(width, paint::lineHeight(label.font_)), double(label.margin()), label.eyeLeast_});
    };
    if (stack_.empty()) add(*this);
    for (const ValueLabel* label : stack_) {
        if (label) add(*label);
    }
    // The scales are computed for all lines together, and `mine` picks this label's. Taking
    // another index would size it for a different line.
    const double scale = EyeReadout::stackScales(eye_, lines)[mine];
    // The eye can only shrink the text, never enlarge it.
    if (scale >= 1) return font_;
    // Absolute letter spacing does not follow the point size, so it is scaled as well: a tracking
    // of 3 at scale 0.8 becomes 2.4.
    QFont smaller = font_;
    smaller.setPointSizeF(font_.pointSizeF() * scale);
    if (font_.letterSpacingType() == QFont::AbsoluteSpacing)
        smaller.setLetterSpacing(QFont::AbsoluteSpacing, font_.letterSpacing() * scale);
    return smaller;
}

QSize ValueLabel::sizeHint() const {
    // Measures the scaled font. A text 100.2 wide with a margin of 6 asks for 101 + 2 + 12 = 115.
    const QFont font = shownFont();
    return {int(std::ceil(paint::textWidth(text_, font))) + 2 + 2 * margin(),
            int(std::ceil(paint::lineHeight(font))) + 2 * margin()};
}

// A minimum width of 0 lets a layout squeeze the label; paintEvent() then fits the text, shrinking
// it no further than minScale_.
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
