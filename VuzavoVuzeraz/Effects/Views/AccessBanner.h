#pragma once

#include <QWidget>

class QAbstractButton;

namespace vuzavo {

class FrameLoop;

class Halo;

// The banner a screen shows while a folder it should scan cannot be read: a pulsing lock, the
// reason (naming the folder when it is known) and a button that shows the folder in the file
// manager, where its permissions are changed. The screen decides when to show it.
class AccessBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 54;
    static constexpr double pulseSeconds = 1.4;

    explicit AccessBanner(QWidget* parent = nullptr);

    QAbstractButton* button() const { return button_; }
    // The message shown: "fda.messageAt" with the unreadable folder, else "fda.message".
    QString message() const { return message_; }
    // What the banner's button does, for the screens that draw the banner themselves: shows the
    // unreadable folder in the file manager; without one it only logs.
    static void showUnreadableFolder();
    bool isPulsing() const { return pulsing_; }
    // The ring's opacity now: 0.4 ... 0.9 while pulsing, 0.4 otherwise.
    double ringOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QAbstractButton* button_;
    FrameLoop* pulse_; // one cycle: out and back
    Halo* halo_;
    bool pulsing_ = false;
    QString message_;
};

} // namespace vuzavo
