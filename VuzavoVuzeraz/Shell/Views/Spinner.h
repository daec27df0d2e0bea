#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace vuzavo {

// An indeterminate circular progress indicator: an arc turning round a faint ring, in a tint.
// It turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int largeSize = 32;
    static constexpr int smallSize = 16;

    explicit Spinner(const QColor& tint, int size = largeSize, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor tint_;
    int size_;
    double angle_ = 0;
    QTimer timer_;
};

} // namespace vuzavo
