/*
 * Draws a headline with a subline beneath it and animates the change from the old texts to the
 * new. setTexts keeps the outgoing text, restarts the matching Ease from 0 towards 1 and then
 * stores the new text. Every value change of an Ease asks for a repaint, in which paintEvent
 * passes both progress values to paintTexts. Once both have reached 1, drawing goes through
 * settled_ instead, keyed by the two texts.
 */
#include "VuzavoVuzeraz/Cleanup/Views/SidePanelHeader.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

QFont headlineFont() { return paint::font(29, QFont::DemiBold, paint::Design::rounded); }
QFont sublineFont() { return paint::font(13, QFont::Normal); }

} // namespace

SidePanelHeader::SidePanelHeader(QWidget* parent)
    : QWidget(parent), phaseMove_(new Ease(0.35, 1, this)), sublineFade_(new Ease(0.25, 1, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF sub(sublineFont());
    // Room for one headline line, the gap of 6 and two subline lines, reserved whatever the texts
    // are, so the layout below stays put when a subline grows from one line to two.
    setFixedHeight(int(std::ceil(paint::lineHeight(headlineFont()) + 6 + 2 * sub.lineSpacing())));
    connect(phaseMove_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    connect(sublineFade_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
}

void SidePanelHeader::setTexts(ScanPhase phase, const QString& headline, const QString& subline, bool animate) {
    animate = animate && !Motion::reduced();
    // Only a new phase moves the headline; a headline that changes within a phase is swapped at
    // once. The first call has no earlier text to leave, so started_ holds both animations back.
    if (phase != phase_ && started_) {
        previousHeadline_ = headline_;
        // Finishing at 0 first makes the move run its whole way even when the previous one is
        // still under way.
        phaseMove_->setTarget(0);
        phaseMove_->finish();
        phaseMove_->setTarget(1);
        if (!animate) {
            phaseMove_->finish();
        }
    }
    if (subline != subline_ && started_) {
        previousSubline_ = subline_;
        sublineFade_->setTarget(0);
        sublineFade_->finish();
        sublineFade_->setTarget(1);
        if (!animate) {
            sublineFade_->finish();
        }
    }
    started_ = true;
    // Stored only now, because the comparisons and the previous texts above need the old values.
    phase_ = phase;
    headline_ = headline;
    subline_ = subline;
    setAccessibleName(headline);
    setAccessibleDescription(subline);
    update();
}

void SidePanelHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Positions and opacities are computed from these two, so they are held within 0 and 1.
    const double t = std::clamp(phaseMove_->value(), 0.0, 1.0);
    const double s = std::clamp(sublineFade_->value(), 0.0, 1.0);
    if (t >= 1 && s >= 1) {
        // Settled, the texts are still: drawn once, copied when what lies beneath repaints.
        settled_.draw(
            painter, *this, [this](QPainter& p) { paintTexts(p, 1, 1); }, headline_ + QLatin1Char('\n') + subline_);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paintTexts(painter, t, s);
}

void SidePanelHeader::paintTexts(QPainter& p, double t, double s) {
    const double headlineHeight = paint::lineHeight(headlineFont());
    // At t = 0.25 the old headline sits at -2.5 with opacity 0.75, and the new one at 7.5 with
    // opacity 0.25.
    if (t < 1 && !previousHeadline_.isEmpty()) {
        paintHeadline(p, previousHeadline_, -10 * t, 1 - t);
    }
    paintHeadline(p, headline_, 10 * (1 - t), t);

    const QRectF subline(0, headlineHeight + 6, width(), height() - headlineHeight - 6);
    p.setFont(sublineFont());
    if (s < 1 && !previousSubline_.isEmpty()) {
        p.setPen(paint::white(0.55 * (1 - s)));
        paint::drawWrapped(p, subline, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, elidedTwoLines(previousSubline_));
    }
    p.setPen(paint::white(0.55 * s));
    paint::drawWrapped(p, subline, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, elidedTwoLines(subline_));
}

void SidePanelHeader::paintHeadline(QPainter& p, const QString& text, double shift, double opacity) {
    const double height = paint::lineHeight(headlineFont());
    const paint::FittedText fitted = paint::fit(text, headlineFont(), width(), 0.6);
    const QRectF r(0, shift, width(), height);
    // The gradient spans the shifted rectangle, so the shading travels with the text.
    QLinearGradient fill(0, r.top(), 0, r.bottom());
    fill.setColorAt(0, paint::white(opacity));
    fill.setColorAt(1, paint::white(0.78 * opacity));
    p.setFont(fitted.font);
    p.setPen(QPen(QBrush(fill), 1));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
}

QString SidePanelHeader::elidedTwoLines(const QString& text) const {
    const QFontMetricsF metrics(sublineFont());
    // A widget without width yet still gets a column of 1 to measure in. The height of 1e6 leaves
    // width as the only limit, and the extra 1 in the comparison absorbs rounding.
    const double room = std::max(1.0, double(width()));
    if (metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text).height() <=
        2 * metrics.lineSpacing() + 1) {
        return text;
    }
    QString cut = text;
    // Drops one character at a time and measures with the ellipsis attached, since the ellipsis
    // itself can push a word onto a third line. At least one character stays, so the loop ends in
    // the narrowest widget too.
    while (cut.size() > 1 &&
           metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, cut + QChar(0x2026)).height() >
               2 * metrics.lineSpacing() + 1) {
        cut.chop(1);
    }
    const QString shown = cut.trimmed() + QChar(0x2026);
    paint::noteCut(text, shown, metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text).height(),
                   2 * metrics.lineSpacing());
    return shown;
}

} // namespace vuzavo
