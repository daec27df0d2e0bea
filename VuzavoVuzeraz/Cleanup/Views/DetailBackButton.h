#pragma once

#include <QAbstractButton>

namespace vuzavo {

// The detail panel's back chevron in its ring; only the ring itself takes clicks.
class DetailBackButton : public QAbstractButton {
public:
    explicit DetailBackButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace vuzavo
