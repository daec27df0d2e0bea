#pragma once

#include <QWidget>

class QAbstractButton;

namespace vuzavo {

class FrameLoop;

class Halo;

// The banner a screen shows while full disk access is missing: a pulsing lock, the reason and a
// button that opens the settings where the user grants it. The screen decides when to show it.
class AccessBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 54;
    static constexpr double pulseSeconds = 1.4;

    explicit AccessBanner(QWidget* parent = nullptr);

    QAbstractButton* button() const { return button_; }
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
};

} // namespace vuzavo
