/*
 * Paints a mute button whose look follows the player's signals. A click only asks the player to
 * toggle; mutedChanged then leads to follow(), which updates the texts and starts the fade of the
 * symbol. speakingChanged leads to followSpeaking(), which fades the bars and runs their timer.
 * Painting reads the player, the meter and the clock afresh, so each repaint shows the current
 * moment.
 */
#include "VuzavoVuzeraz/Effects/Views/VoiceButton.h"

#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

// These add up to the capsule's width in the header, 9 + 16 + 6 + 18 + 9 = 58, so a change here
// needs one there.
constexpr double inset = 9;
constexpr double barsWidth = 16;
constexpr double barsHeight = 14;
constexpr double barWidth = 2.5;
constexpr double barSpacing = 2;
constexpr double spacing = 6;
constexpr double symbolWidth = 18;

// Seconds since 1 January 2001, the clock the bars swing by.
double referenceSeconds() {
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000;
}

} // namespace

// Both eases start at the player's present state, so a button made while the voice is muted does
// not fade in from the other look. Without a player they start at 0.
VoiceButton::VoiceButton(VoicePlayer* voice, QWidget* parent)
    : QAbstractButton(parent), voice_(voice), muted_(new Ease(0.2, voice && voice->isMuted() ? 1 : 0, this)),
      active_(new Ease(0.25, voice && voice->isSpeaking() ? 1 : 0, this)) {
    setFixedSize(capsuleWidth, capsuleHeight);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    bars_.setInterval(33);
    connect(&bars_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(muted_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    connect(active_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The pointer turns null when the player is destroyed, hence the check at each click.
        if (voice_) voice_->toggleMute();
    });
    if (voice_) {
        connect(voice_, &VoicePlayer::mutedChanged, this, &VoiceButton::follow);
        connect(voice_, &VoicePlayer::speakingChanged, this, &VoiceButton::followSpeaking);
    }
    follow();
    followSpeaking();
}

bool VoiceButton::isMuted() const { return voice_ && voice_->isMuted(); }

bool VoiceButton::isSpeaking() const { return voice_ && voice_->isSpeaking(); }

QString VoiceButton::helpKey() const {
    return isMuted() ? QStringLiteral("voice.unmute") : QStringLiteral("voice.mute");
}

QString VoiceButton::symbol() const {
    return isMuted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

double VoiceButton::barHeight(int index, double level, double seconds) {
    // At level 1 a bar swings between 11 * 0.1 + 3 = 4.1 and 11 + 3 = 14 points; at level 0 the
    // sine drops out and 3 remain. Each bar runs 1.9 radians ahead of the one before.
    return level * 11 * (0.55 + 0.45 * std::sin(11 * seconds + 1.9 * index)) + 3;
}

double VoiceButton::currentBarHeight(int index) const {
    return barHeight(index, isSpeaking() ? VoiceMeter::shared().level : 0, referenceSeconds());
}

void VoiceButton::follow() {
    setToolTip(vuzavo::text(helpKey()));
    setAccessibleName(vuzavo::text(helpKey()));
    muted_->setTarget(isMuted() ? 1 : 0);
    update();
}

// The bars' frames run only while a clip plays; at rest they stay still stubs.
void VoiceButton::followSpeaking() {
    const bool speaking = isSpeaking();
    active_->setTarget(speaking ? 1 : 0);
    if (speaking) {
        bars_.start();
    } else {
        // The fade of the bars goes on without the timer, as each change of active_ asks for a
        // repaint itself.
        bars_.stop();
    }
    update();
}

QSize VoiceButton::sizeHint() const { return {capsuleWidth, capsuleHeight}; }

// Keys that pressOnReturn does not take go on to the base class, which keeps the usual button keys
// working.
void VoiceButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void VoiceButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(paint::capsule(r), paint::white(hovering_ ? 0.11 : 0.06));
    paint::strokeInside(p, r, -1, paint::white(0.11), 1);

    // Four bars centred in their 16 by 14 frame.
    const QRectF bars(inset, (r.height() - barsHeight) / 2, barsWidth, barsHeight);
    // 4 * 2.5 + 3 * 2 = 16, just the width of the frame, so the centring offset below is 0 until
    // one of the sizes changes.
    const double barsSpan = 4 * barWidth + 3 * barSpacing;
    const double active = active_->value();
    p.setOpacity(0.28 + 0.72 * active);
    for (int i = 0; i < 4; ++i) {
        const double h = std::min(currentBarHeight(i), barsHeight);
        const QRectF bar(bars.left() + (barsWidth - barsSpan) / 2 + i * (barWidth + barSpacing),
                         bars.center().y() - h / 2, barWidth, h);
        // The gradient spans the whole frame rather than the single bar, so the four bars share
        // one run of colours.
        p.fillPath(paint::capsule(bar), paint::gradient(Theme::spectrumLine(), bars));
    }
    p.setOpacity(1);

    // The speaker: dim white when muted, the spectrum otherwise, pulsing while a clip plays.
    const double muted = muted_->value();
    const double box = paint::symbolBox(12);
    const QRectF symbolRect(bars.right() + spacing + (symbolWidth - box) / 2, r.center().y() - box / 2, box, box);
    double pulse = 1;
    // One pulse a second between 0.7 and 1. The bars' timer supplies the repaints for it while a
    // clip plays.
    if (isSpeaking() && !isMuted()) pulse = 0.7 + 0.3 * (0.5 + 0.5 * std::sin(referenceSeconds() * 2 * M_PI));
    // Fully muted, the symbol is left at 0.4 opacity.
    p.setOpacity(pulse * (1 - 0.6 * muted));
    // The brush changes half way through the fade, while the symbol itself changes at once with
    // the muted state.
    const QBrush brush =
        muted > 0.5 ? QBrush(Qt::white) : QBrush(paint::gradient(Theme::spectrumDiagonal(), symbolRect));
    drawSymbol(p, symbolRect, symbol(), brush, SymbolWeight::semibold);
    p.setOpacity(1);
    if (hasFocus()) paint::focusRing(p, r, -1, 1);
}

void VoiceButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VoiceButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vuzavo
