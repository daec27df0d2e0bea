#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace vuzavo {

class Ease;
class VoicePlayer;

// The speaker toggle of the spoken status clips: a plain speaker symbol that mutes or unmutes
// the voice player. Without a player it shows the voice on and does nothing.
class VoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 28;

    explicit VoiceButton(VoicePlayer* voice, QWidget* parent = nullptr);

    bool isMuted() const;
    // "voice.mute" while the voice is on, "voice.unmute" while it is muted.
    QString helpKey() const;
    QString symbol() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();

    QPointer<VoicePlayer> m_voice;
    Ease* m_muted; // 0 on ... 1 muted
    bool m_hovering = false;
};

} // namespace vuzavo
