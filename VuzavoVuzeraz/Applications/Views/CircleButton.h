#pragma once

#include <QAbstractButton>

namespace vuzavo {

// A plain round button with one symbol on a faint white circle: the close, clear and reveal
// buttons of the Applications screens. Only the circle takes clicks.
class CircleButton : public QAbstractButton {
    Q_OBJECT
public:
    CircleButton(const QString& symbol, double side, double symbolSize, const QString& accessibleKey,
                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString symbol_;
    double symbolSize_;
};

} // namespace vuzavo
