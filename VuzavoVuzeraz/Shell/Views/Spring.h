#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace vuzavo {

// A value that follows its target like a damped spring, told by its response (the period of the
// undamped oscillation, in seconds) and damping fraction (1 = critically damped, below 1
// overshoots). Retargeting mid-flight keeps the current velocity.
class Spring : public QObject {
    Q_OBJECT
public:
    Spring(double response, double damping, double initial, QObject* parent = nullptr);

    double value() const { return value_; }
    double target() const { return target_; }
    bool isMoving() const { return timer_.isActive(); }

    void setTarget(double target);
    // Jumps to the target and stops.
    void finish();

    // Advances by dt seconds (the timer does this every frame; tests may step it by hand).
    void step(double dt);

signals:
    void valueChanged(double value);

private:
    void tick();

    double response_;
    double damping_;
    double value_;
    double target_;
    double velocity_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
};

// A value that eases from where it is to its target over a fixed duration: in and out, or only
// out (fast start, slowing into place).
class Ease : public QObject {
    Q_OBJECT
public:
    enum class Curve { inOut, out };

    Ease(double seconds, double initial, QObject* parent = nullptr, Curve curve = Curve::inOut);

    double value() const { return value_; }
    double target() const { return to_; }
    bool isMoving() const { return timer_.isActive(); }
    void setTarget(double target);
    void finish();

signals:
    void valueChanged(double value);

private:
    void tick();

    double seconds_;
    Curve curve_;
    double value_;
    double from_;
    double to_;
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace vuzavo
