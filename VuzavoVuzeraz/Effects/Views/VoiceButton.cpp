#include "VuzavoVuzeraz/Effects/Views/VoiceButton.h"

#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo {

VoiceButton::VoiceButton(VoicePlayer* voice, QWidget* parent)
    : QAbstractButton(parent), m_voice(voice), m_muted(new Ease(0.2, voice && voice->isMuted() ? 1 : 0, this)) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    connect(m_muted, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_voice) {
            m_voice->toggleMute();
        }
    });
    if (m_voice) {
        connect(m_voice, &VoicePlayer::mutedChanged, this, &VoiceButton::follow);
    }
    follow();
}

bool VoiceButton::isMuted() const { return m_voice && m_voice->isMuted(); }

QString VoiceButton::helpKey() const {
    return isMuted() ? QStringLiteral("voice.unmute") : QStringLiteral("voice.mute");
}

QString VoiceButton::symbol() const {
    return isMuted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

void VoiceButton::follow() {
    setToolTip(vuzavo::text(helpKey()));
    setAccessibleName(vuzavo::text(helpKey()));
    m_muted->setTarget(isMuted() ? 1 : 0);
    update();
}

QSize VoiceButton::sizeHint() const { return {side, side}; }

void VoiceButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (m_hovering) {
        QPainterPath circle;
        circle.addEllipse(r);
        p.fillPath(circle, paint::white(0.07));
    }
    // The symbol dims as the voice goes quiet.
    const double muted = m_muted->value();
    const double box = paint::symbolBox(13);
    const QRectF symbolRect(r.center().x() - box / 2, r.center().y() - box / 2, box, box);
    drawSymbol(p, symbolRect, symbol(), paint::white((m_hovering ? 0.9 : 0.7) * (1 - 0.35 * muted)),
               SymbolWeight::semibold);
    if (hasFocus()) paint::focusRing(p, r, -1, 1);
}

void VoiceButton::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VoiceButton::leaveEvent(QEvent* event) {
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vuzavo
