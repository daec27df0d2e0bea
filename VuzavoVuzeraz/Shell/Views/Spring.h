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

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isMoving() const { return m_timer.isActive(); }

    void setTarget(double target);
    // Jumps to the target and stops.
    void finish();

    // Advances by dt seconds (the timer does this every frame; tests may step it by hand).
    void step(double dt);

signals:
    void valueChanged(double value);

private:
    void tick();

    double m_response;
    double m_damping;
    double m_value;
    double m_target;
    double m_velocity = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// A value that eases in and out from where it is to its target over a fixed duration.
class Ease : public QObject {
    Q_OBJECT
public:
    Ease(double seconds, double initial, QObject* parent = nullptr);

    double value() const { return m_value; }
    double target() const { return m_to; }
    bool isMoving() const { return m_timer.isActive(); }
    void setTarget(double target);
    void finish();

signals:
    void valueChanged(double value);

private:
    void tick();

    double m_seconds;
    double m_value;
    double m_from;
    double m_to;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace vuzavo
