/*
 * Two timer-driven values that move towards a target and emit valueChanged on each tick. Spring
 * integrates a damped force and keeps its velocity when retargeted; Ease follows a fixed curve
 * over a set time. Both measure elapsed time with a clock, so late ticks don't slow them down,
 * except that Spring caps a long gap.
 */
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

namespace {
constexpr int frameMs = 16;
}

Spring::Spring(double response, double damping, double initial, QObject* parent)
    : QObject(parent), response_(std::max(0.01, response)), damping_(damping), value_(initial), target_(initial) {
    timer_.setInterval(frameMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Spring::tick);
}

void Spring::setTarget(double target) {
    if (target == target_ && !timer_.isActive() && value_ == target) {
        return;
    }
    target_ = target;
    if (!timer_.isActive()) {
        // The clock starts afresh only from rest, so idle time isn't counted; a moving spring
        // keeps its clock and velocity.
        clock_.start();
        timer_.start();
    }
}

void Spring::finish() {
    timer_.stop();
    velocity_ = 0;
    if (value_ != target_) {
        value_ = target_;
        emit valueChanged(value_);
    }
}

void Spring::step(double dt) {
    const double omega = 2 * std::numbers::pi / response_;
    const double stiffness = omega * omega;
    const double friction = 2 * damping_ * omega;
    // Small fixed sub-steps keep the integration stable for long frames.
    int steps = std::max(1, int(std::ceil(dt / 0.002)));
    const double h = dt / steps;
    while (steps-- > 0) {
        const double force = -stiffness * (value_ - target_) - friction * velocity_;
        velocity_ += force * h;
        value_ += velocity_ * h;
    }
    // Both must be small, as a spring swinging through its target is close but still fast.
    if (std::abs(value_ - target_) < 1e-4 && std::abs(velocity_) < 1e-3) {
        value_ = target_;
        velocity_ = 0;
        timer_.stop();
    }
    // Emitted after the timer stops, so a receiver that sets a new target here starts a new run.
    emit valueChanged(value_);
}

void Spring::tick() {
    const double dt = std::min(0.05, clock_.restart() / 1000.0);
    step(dt);
}

Ease::Ease(double seconds, double initial, QObject* parent, Curve curve)
    : QObject(parent), seconds_(seconds), curve_(curve), value_(initial), from_(initial), to_(initial) {
    timer_.setInterval(frameMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Ease::tick);
}

void Ease::setTarget(double target) {
    if (target == to_) {
        return;
    }
    // A change midway leaves from the current value and takes the full time again.
    from_ = value_;
    to_ = target;
    clock_.start();
    timer_.start();
}

void Ease::finish() {
    timer_.stop();
    if (value_ != to_) {
        value_ = to_;
        emit valueChanged(value_);
    }
}

void Ease::tick() {
    const double t = std::min(1.0, clock_.elapsed() / 1000.0 / seconds_);
    // At t = 0.5 the out curve has covered 0.875 of the way; the other has covered 0.125 at t =
    // 0.25 and 0.875 at 0.75.
    const double eased = curve_ == Curve::out ? 1 - std::pow(1 - t, 3)
                         : t < 0.5          ? 2 * t * t
                                            : 1 - std::pow(-2 * t + 2, 2) / 2;
    value_ = from_ + (to_ - from_) * eased;
    if (t >= 1) {
        value_ = to_;
        timer_.stop();
    }
    emit valueChanged(value_);
}

} // namespace vuzavo
