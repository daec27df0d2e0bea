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

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_tint;
    int m_size;
    double m_angle = 0;
    QTimer m_timer;
};

} // namespace vuzavo
