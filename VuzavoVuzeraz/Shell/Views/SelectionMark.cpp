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
    : QWidget(parent), m_state(state), m_enabled(enabled), m_size(size),
      m_presence(new Spring(0.3, 0.6, state == SelectionState::none ? 0 : 1, this)),
      m_replace(new QVariantAnimation(this)), m_halo(new Halo(this)) {
    m_shownSymbol = symbolFor(state);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_replace->setStartValue(0.0);
    m_replace->setEndValue(1.0);
    m_replace->setDuration(220);
    m_replace->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_replace, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_presence, &Spring::valueChanged, this, [this] {
        updateGlow();
        update();
    });
    updateGlow();
}

QString SelectionMark::symbol() const { return symbolFor(m_state); }

void SelectionMark::setState(SelectionState state) {
    if (state == m_state) {
        return;
    }
    const SelectionState previous = m_state;
    m_state = state;
    if (previous != SelectionState::none && state != SelectionState::none) {
        // Check mark and minus replace each other on a disc that stays.
        m_replacedSymbol = symbolFor(previous);
        m_replace->stop();
        m_replace->start();
    }
    if (state != SelectionState::none) {
        m_shownSymbol = symbolFor(state);
    }
    m_presence->setTarget(state == SelectionState::none ? 0 : 1);
}

void SelectionMark::setMarkEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    updateGlow();
    update();
}

void SelectionMark::setMarkSize(double size) {
    m_size = size;
    setFixedSize(sizeHint());
    updateGlow();
    update();
}

QSize SelectionMark::sizeHint() const {
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void SelectionMark::updateGlow() {
    const double presence = std::clamp(m_presence->value(), 0.0, 1.0);
    const double scale = 0.3 + 0.7 * std::max(0.0, m_presence->value());
    const QRectF full(0, 0, m_size, m_size);
    const double side = m_size * scale;
    QPainterPath disc;
    disc.addEllipse(QRectF(full.center().x() - side / 2, full.center().y() - side / 2, side, side));
    m_halo->setGlows({{disc, paint::colour(Theme::cyan, 0.7 * presence * markOpacity()), 5, {}}});
}

void SelectionMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(markOpacity());
    const QRectF full(0, 0, m_size, m_size);
    paint::strokeInside(p, full, m_size / 2, paint::white(ringOpacity()), 1.4);

    // The disc scales from 0.3 and fades as it comes and goes.
    const double presence = std::clamp(m_presence->value(), 0.0, 1.0);
    if (presence <= 0.001) {
        return;
    }
    const double scale = 0.3 + 0.7 * std::max(0.0, m_presence->value());
    p.save();
    p.translate(full.center());
    p.scale(scale, scale);
    p.translate(-full.center());
    p.setOpacity(markOpacity() * presence);
    QPainterPath disc;
    disc.addEllipse(full);
    p.fillPath(disc, paint::gradient(Theme::spectrumDiagonal(), full));

    const double box = paint::symbolBox(m_size * 0.5);
    const QRectF symbolRect(full.center().x() - box / 2, full.center().y() - box / 2, box, box);
    // While leaving, the disc keeps the last symbol it showed.
    const double t = m_replace->state() == QAbstractAnimation::Running ? m_replace->currentValue().toDouble() : 1.0;
    if (t < 1 && !m_replacedSymbol.isEmpty()) {
        // Replace: the old symbol fades out as the new one fades in.
        p.save();
        p.setOpacity(markOpacity() * presence * (1 - t));
        drawSymbol(p, symbolRect, m_replacedSymbol, paint::colour(Theme::night), SymbolWeight::heavy);
        p.restore();
        p.setOpacity(markOpacity() * presence * t);
    }
    drawSymbol(p, symbolRect, m_shownSymbol, paint::colour(Theme::night), SymbolWeight::heavy);
    p.restore();
}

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
    const double base = p.opacity();
    if (withDisc) {
        // The glow lies under the ring, as the widget's halo does. Rows draw many marks of one
        // size, so the blurred disc is made once per size.
        static QImage glow;
        static QSizeF glowFor;
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        if (glowFor != QSizeF(side, dpr)) {
            QImage mask(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))),
                        QImage::Format_ARGB32_Premultiplied);
            mask.setDevicePixelRatio(dpr);
            mask.fill(Qt::transparent);
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.setBrush(Qt::black);
            m.setPen(Qt::NoPen);
            m.drawEllipse(QRectF(0, 0, side, side));
            m.end();
            glow = paint::blurredShadow(mask, paint::colour(Theme::cyan), 5);
            glowFor = QSizeF(side, dpr);
        }
        const double margin = paint::margin(5);
        p.save();
        p.translate(centre);
        p.scale(scale, scale);
        p.setOpacity(base * 0.7 * shown * opacity);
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
        const double symbol = paint::symbolBox(side * scale * 0.5);
        drawSymbol(p, QRectF(centre.x() - symbol / 2, centre.y() - symbol / 2, symbol, symbol), symbolFor(state),
                   paint::colour(Theme::night), SymbolWeight::heavy);
    }
    p.restore();
}

} // namespace vuzavo
