/*
 * Draws a round selection mark: a ring, and over it a gradient disc with a check mark or a minus.
 * Two animations run side by side: a spring called presence brings the disc in and out, and
 * replace_ cross-fades the symbols when one selected state follows another. setState starts them,
 * and their ticks repaint the widget and, for the spring, rebuild the glow. paintMark draws the
 * same picture without a widget, for callers that keep the presence value themselves.
 */
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"

#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {
// An empty result stands for the state without a disc.
QString symbolFor(SelectionState state) {
    switch (state) {
    case SelectionState::all:
        return QStringLiteral("checkmark");
    case SelectionState::some:
        return QStringLiteral("minus");
    case SelectionState::none:
        break;
    }
    return {};
}
} // namespace

SelectionMark::SelectionMark(SelectionState state, bool enabled, double size, QWidget* parent)
    : QWidget(parent), state_(state), enabled_(enabled), size_(size),
      presence_(new Spring(0.3, 0.6, state == SelectionState::none ? 0 : 1, this)),
      replace_(new QVariantAnimation(this)), halo_(new Halo(this)) {
    shownSymbol_ = symbolFor(state);
    setFixedSize(sizeHint());
    // Clicks go through to the widget beneath, which decides what they do.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    replace_->setStartValue(0.0);
    replace_->setEndValue(1.0);
    replace_->setDuration(220);
    replace_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(replace_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(presence_, &Spring::valueChanged, this, [this] {
        updateGlow();
        update();
    });
    updateGlow();
}

QString SelectionMark::symbol() const { return symbolFor(state_); }

void SelectionMark::setState(SelectionState state) {
    if (state == state_) {
        return;
    }
    const SelectionState previous = state_;
    state_ = state;
    if (previous != SelectionState::none && state != SelectionState::none) {
        // Check mark and minus replace each other on a disc that stays.
        replacedSymbol_ = symbolFor(previous);
        // Starting a running animation does nothing, so it is stopped first; a quick second change
        // then fades from the beginning.
        replace_->stop();
        replace_->start();
    }
    // Skipped for none, so the symbol of the state just left remains for the disc to carry while
    // it shrinks.
    if (state != SelectionState::none) {
        shownSymbol_ = symbolFor(state);
    }
    presence_->setTarget(state == SelectionState::none ? 0 : 1);
}

void SelectionMark::setMarkEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    updateGlow();
    update();
}

void SelectionMark::setMarkSize(double size) {
    size_ = size;
    setFixedSize(sizeHint());
    updateGlow();
    update();
}

QSize SelectionMark::sizeHint() const {
    // Rounded up so a fractional size is not cut off: 15.5 gets a 16 by 16 widget, while the
    // drawing keeps using 15.5.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void SelectionMark::updateGlow() {
    const double presence = std::clamp(presence_->value(), 0.0, 1.0);
    // The scale is not capped at 1, so a spring that runs past its target makes the disc swell,
    // while the clamped presence keeps opacity in range. A presence of 0.5 gives 0.65, so a mark
    // of 20 has a disc of 13. paintEvent and paintMark use the same formula; change all three
    // together or glow and disc drift apart.
    const double scale = 0.3 + 0.7 * std::max(0.0, presence_->value());
    const QRectF full(0, 0, size_, size_);
    const double side = size_ * scale;
    QPainterPath disc;
    disc.addEllipse(QRectF(full.center().x() - side / 2, full.center().y() - side / 2, side, side));
    halo_->setGlows({{disc, paint::colour(Theme::cyan, 0.7 * presence * markOpacity()), 5, {}}});
}

void SelectionMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(markOpacity());
    const QRectF full(0, 0, size_, size_);
    paint::strokeInside(p, full, size_ / 2, paint::white(ringOpacity()), 1.4);

    // The disc scales from 0.3 and fades as it comes and goes.
    const double presence = std::clamp(presence_->value(), 0.0, 1.0);
    // The ring is already drawn, so an unselected mark ends here with the ring alone.
    if (presence <= 0.001) {
        return;
    }
    const double scale = 0.3 + 0.7 * std::max(0.0, presence_->value());
    p.save();
    // Moves the centre to the origin for the scaling and back again; otherwise the disc would
    // shrink towards the top left corner.
    p.translate(full.center());
    p.scale(scale, scale);
    p.translate(-full.center());
    p.setOpacity(markOpacity() * presence);
    QPainterPath disc;
    disc.addEllipse(full);
    p.fillPath(disc, paint::gradient(Theme::spectrumDiagonal(), full));

    const double box = paint::symbolBox(size_ * 0.5);
    const QRectF symbolRect(full.center().x() - box / 2, full.center().y() - box / 2, box, box);
    // While leaving, the disc keeps the last symbol it showed.
    const double t = replace_->state() == QAbstractAnimation::Running ? replace_->currentValue().toDouble() : 1.0;
    // At t = 0.25 the old symbol is drawn at 0.75 and the new one at 0.25, both times the disc's
    // own opacity. When no replacement runs t is 1 and only the shown symbol is drawn.
    if (t < 1 && !replacedSymbol_.isEmpty()) {
        // Replace: the old symbol fades out as the new one fades in.
        p.save();
        p.setOpacity(markOpacity() * presence * (1 - t));
        drawSymbol(p, symbolRect, replacedSymbol_, paint::colour(Theme::night), SymbolWeight::heavy);
        p.restore();
        p.setOpacity(markOpacity() * presence * t);
    }
    drawSymbol(p, symbolRect, shownSymbol_, paint::colour(Theme::night), SymbolWeight::heavy);
    p.restore();
}

// Keeps no state between calls apart from the cached glow. With the state none only the ring is
// drawn, whatever presence says, so a caller that fades a disc out has to keep passing the state
// it had.
void SelectionMark::paintMark(QPainter& p, const QRectF& box, SelectionState state, bool enabled, double presence) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double opacity = enabled ? 1.0 : 0.6;
    const double shown = std::clamp(presence, 0.0, 1.0);
    const double side = box.width();
    const double scale = 0.3 + 0.7 * std::max(0.0, presence);
    const QPointF centre = box.center();
    const QRectF disc(centre.x() - side * scale / 2, centre.y() - side * scale / 2, side * scale, side * scale);
    const bool withDisc = state != SelectionState::none && shown > 0.001;
    // setOpacity replaces the painter's value, so the one found on entry is multiplied in each
    // time. In a row painted at 0.5, a disabled mark has its ring at 0.5 * 0.6 = 0.3 and its full
    // glow at 0.5 * 0.7 * 0.6 = 0.21.
    const double base = p.opacity();
    if (withDisc) {
        // The glow lies under the ring, as the widget's halo does. Rows draw many marks of one
        // size, so the blurred disc is made once per size.
        static QImage glow;
        static QSizeF glowFor;
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        // One entry is kept, for the last side and pixel ratio. The scale is left out of the key
        // because it is applied when drawing, so an animated disc reuses the image.
        if (glowFor != QSizeF(side, dpr)) {
            // Sized in device pixels but drawn in logical ones: a side of 15 at a ratio of 2 gives
            // 30 by 30 pixels.
            QImage mask(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))),
                        QImage::Format_ARGB32_Premultiplied);
            mask.setDevicePixelRatio(dpr);
            mask.fill(Qt::transparent);
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.setBrush(Qt::black);
            m.setPen(Qt::NoPen);
            m.drawEllipse(QRectF(0, 0, side, side));
            // The painter has to be finished before the image it draws on is read.
            m.end();
            glow = paint::blurredShadow(mask, paint::colour(Theme::cyan), 5);
            glowFor = QSizeF(side, dpr);
        }
        const double margin = paint::margin(5);
        p.save();
        p.translate(centre);
        p.scale(scale, scale);
        p.setOpacity(base * 0.7 * shown * opacity);
        // The blurred image reaches beyond the disc by the margin on each side, so it starts that
        // much earlier and its middle falls on the centre.
        p.drawImage(QPointF(-side / 2 - margin, -side / 2 - margin), glow);
        p.restore();
    }
    p.setOpacity(base * opacity);
    paint::strokeInside(p, box, side / 2, paint::white(enabled ? 0.28 : 0.12), 1.4);
    if (withDisc) {
        p.setOpacity(base * opacity * shown);
        QPainterPath path;
        path.addEllipse(disc);
        p.fillPath(path, paint::gradient(Theme::spectrumDiagonal(), disc));
        // No painter scaling is active here, so the symbol takes its size from the scaled side.
        const double symbol = paint::symbolBox(side * scale * 0.5);
        drawSymbol(p, QRectF(centre.x() - symbol / 2, centre.y() - symbol / 2, symbol, symbol), symbolFor(state),
                   paint::colour(Theme::night), SymbolWeight::heavy);
    }
    p.restore();
}

} // namespace vuzavo
