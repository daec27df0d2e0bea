#pragma once

#include <QAbstractButton>

namespace vuzavo {

class Ease;

// The round scan-again button beside the run button: the counter-clockwise arrow in a 50-point
// circle that brightens under the pointer (easing in and out over 0.18 s).
class RescanButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 50;
    explicit RescanButton(QWidget* parent = nullptr);
    bool isHovering() const { return hovering_; }
    // How far the hover look has come (0 resting, 1 under the pointer).
    double hoverLevel() const;
    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool hovering_ = false;
    Ease* hover_;
};

} // namespace vuzavo
