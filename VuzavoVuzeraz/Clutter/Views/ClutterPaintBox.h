#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace vuzavo {

// A fixed-size box that its owner paints with a function: the clutter screen's figures and lines,
// which redraw from the model whenever it changes. Mouse events pass through it.
class ClutterPaintBox : public QWidget {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter& painter, const QRectF& rect)>;

    ClutterPaintBox(QSize size, Paint paint, QWidget* parent = nullptr);

    QSize sizeHint() const override { return size_; }
    void setBoxSize(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize size_;
    Paint paint_;
};

} // namespace vuzavo
