#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace vuzavo {

// A fixed-size widget that paints with a function and takes no clicks (panel figures, headlines,
// notes that read their state when painted).
class PaintedWidget : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;

    PaintedWidget(QSize size, Painter paint, QWidget* parent = nullptr);
    void setPainter(Painter paint);
    // Its fixed size, so that a parent that centres it by its hint (MiniDaziru) can.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter paint_;
};

} // namespace vuzavo
