#pragma once

#include <QWidget>

namespace vuzavo {

class Spinner;

// Black at 0.35 over a whole screen with the large progress ring in its middle, while work the
// screen waits for runs. It takes the clicks meant for what lies below.
class BusyVeil : public QWidget {
public:
    explicit BusyVeil(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Spinner* spinner_;
};

} // namespace vuzavo
