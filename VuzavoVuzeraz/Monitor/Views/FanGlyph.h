#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

namespace vuzavo {

class FrameTicker;

// A fan symbol on a tinted disc that turns at `speed` revolutions a second. It takes frames only
// while shown, turning, and motion is not reduced (then it stands at 0.4 radians).
class FanGlyph : public QWidget {
    Q_OBJECT
public:
    // The glyph's angle, advanced by each drawn frame; not observed.
    struct Spin {
        double angle = 0;
        std::optional<double> last; // seconds of the last frame
        // Adds speed × the time since the last frame (0...0.1 s) × 2π; folds the angle back into
        // one turn past 2000 radians. The first frame adds nothing.
        double advance(double now, double speed);
    };

    explicit FanGlyph(QWidget* parent = nullptr);
    void set(double speed, const QColor& tint);
    double speed() const { return speed_; }
    bool isTurning() const;
    const Spin& spin() const { return spin_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTicker();

    double speed_ = 0;
    QColor tint_;
    Spin spin_;
    FrameTicker* ticker_;
};

} // namespace vuzavo
