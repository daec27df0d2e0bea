#pragma once

#include <QWidget>

class QPainter;

namespace vuzavo {

class FrameTicker;

// The disk card's ring: the used share as a spectrum arc round a faint track, and inside it a
// slowly turning three-armed swirl (0.7 radians a second, still under reduced motion). It takes
// frames from its window only while shown, at the idle rate (20 a second).
class DiskRing : public QWidget {
    Q_OBJECT
public:
    explicit DiskRing(QWidget* parent = nullptr);

    void setUsedFraction(double fraction);
    double usedFraction() const { return used_; }
    bool isTurning() const;

    // Whether a fraction shows an arc at all (above 0.004).
    static bool showsArc(double fraction);
    // The swirl's phase at `seconds` since 2001-01-01, or its still phase under reduced motion.
    static double phase(double seconds, bool reduced);
    static void paint(QPainter& painter, const QRectF& rect, double used, double phase);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double used_ = 0;
    FrameTicker* ticker_;
};

} // namespace vuzavo
