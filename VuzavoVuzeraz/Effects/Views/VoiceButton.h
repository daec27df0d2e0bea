#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>

namespace vuzavo {

class Ease;
class VoicePlayer;

// The capsule that mutes and unmutes the spoken clips (and with them the synthesised sounds): four
// level bars that dance with the loudness of the clip being spoken, then a speaker symbol that
// pulses while a clip plays. Without a player it shows the voice on and does nothing.
class VoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int capsuleHeight = 26;
    // Insets of 9, the bars' 16-point frame, a spacing of 6 and the symbol's 18 points.
    static constexpr int capsuleWidth = 9 + 16 + 6 + 18 + 9;

    explicit VoiceButton(VoicePlayer* voice, QWidget* parent = nullptr);

    bool isMuted() const;
    bool isSpeaking() const;
    // "voice.mute" while the voice is on, "voice.unmute" while it is muted.
    QString helpKey() const;
    QString symbol() const;

    // The height in points of bar i (0…3) at `seconds` since 1 January 2001 for a level 0…1:
    // 3-point stubs at rest, swinging up to 14 points at full level, the bars out of phase.
    static double barHeight(int index, double level, double seconds);
    // The height bar i has now: the meter's level while speaking, the rest height otherwise.
    double currentBarHeight(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();
    void followSpeaking();

    QPointer<VoicePlayer> voice_;
    Ease* muted_;  // 0 on ... 1 muted
    Ease* active_; // 0 at rest ... 1 speaking
    QTimer bars_;  // about 30 frames a second, only while speaking
    bool hovering_ = false;
};

} // namespace vuzavo
