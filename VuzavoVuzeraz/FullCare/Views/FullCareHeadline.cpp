/*
 * Paints two lines of text that change either by sliding or by rolling. setTexts() compares the
 * new phase and headline with the shown ones and picks the change; the spring then runs from 0 to
 * 1 and each of its steps asks for a repaint. paintEvent() turns the spring's value into the place
 * and opacity of the old and the new headline, and leaves rolling digits to the two CountingText
 * members.
 */
#include "VuzavoVuzeraz/FullCare/Views/FullCareHeadline.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

namespace {

QFont headlineFont() { return paint::font(29, QFont::DemiBold); }
QFont sublineFont() { return paint::font(13, QFont::Normal); }

} // namespace

FullCareHeadline::FullCareHeadline(QWidget* parent)
    : QWidget(parent), move_(new Spring(0.28, 0.85, 1, this)), headline_(new CountingText(this)),
      subline_(new CountingText(this, 0.25, true)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for the slide above and below the lines.
    setFixedHeight(headlineHeight + 4 + sublineHeight + 2 * slide);
    connect(move_, &Spring::valueChanged, this, qOverload<>(&QWidget::update));
}

QString FullCareHeadline::headline() const { return headline_->text(); }
QString FullCareHeadline::subline() const { return subline_->text(); }
bool FullCareHeadline::isMoving() const { return move_->isMoving() || headline_->isRolling() || subline_->isRolling(); }

void FullCareHeadline::setTexts(int phase, const QString& headline, const QString& subline) {
    const bool animate = isVisible() && !Motion::reduced();
    // A slide needs a different phase, different words and an earlier phase to leave. phase_
    // starts at -1, so the first headline appears without one.
    if (phase != phase_ && phase_ >= 0 && headline != headline_->text()) {
        leaving_ = headline_->text();
        // Setting the target to 0 and finishing puts the spring back at its start, even in the
        // middle of another slide. Without animation the second finish() lands it on 1, where the
        // old headline is no longer drawn.
        move_->setTarget(0);
        move_->finish();
        move_->setTarget(1);
        if (!animate) move_->finish();
        headline_->setText(headline, false);
    } else {
        headline_->setText(headline, animate);
    }
    phase_ = phase;
    subline_->setText(subline, animate);
    setAccessibleName(headline);
    setAccessibleDescription(subline);
    update();
}

void FullCareHeadline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double t = move_->value();
    // The places use t as it is, so a spring that swings past 1 carries the line past its place;
    // an opacity has to stay within 0 and 1.
    const double shown = std::clamp(t, 0.0, 1.0);
    const QRectF head(0, slide, width(), headlineHeight);
    auto line = [&](double shift, double opacity, auto&& draw) {
        if (opacity <= 0) return;
        const QRectF r = head.translated(0, shift);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, paint::white(1));
        fill.setColorAt(1, paint::white(0.78));
        painter.setPen(QPen(QBrush(fill), 1));
        painter.setOpacity(opacity);
        draw(r);
    };
    if (shown < 1 && !leaving_.isEmpty()) {
        const auto fitted = paint::fit(leaving_, headlineFont(), width(), 0.6);
        painter.setFont(fitted.font);
        // At t = 0.25 the old headline stands 2.5 above its place at opacity 0.75, and the new one
        // 7.5 below at 0.25.
        line(-slide * t, 1 - shown, [&](const QRectF& r) {
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
        });
    }
    const auto fitted = paint::fit(headline_->text(), headlineFont(), width(), 0.6);
    painter.setFont(fitted.font);
    line(slide * (1 - t), shown, [&](const QRectF& r) {
        // A text cut short cannot roll character by character.
        if (fitted.text == headline_->text()) {
            headline_->paint(painter, r, Qt::AlignLeft);
        } else {
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
        }
    });
    // The headline's opacity is still set on the painter; without this the subline would fade
    // along with the slide.
    painter.setOpacity(1);
    const auto sub = paint::fit(subline_->text(), sublineFont(), width(), 0.7);
    painter.setFont(sub.font);
    painter.setPen(paint::secondaryText());
    const QRectF sublineRect(0, head.bottom() + 4, width(), sublineHeight);
    if (sub.text == subline_->text()) {
        subline_->paint(painter, sublineRect, Qt::AlignLeft);
    } else {
        painter.drawText(sublineRect, Qt::AlignLeft | Qt::AlignVCenter, sub.text);
    }
}

} // namespace vuzavo
