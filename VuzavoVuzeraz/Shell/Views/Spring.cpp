#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

namespace {
constexpr int frameMs = 16;
}

Spring::Spring(double response, double damping, double initial, QObject* parent)
    : QObject(parent), m_response(std::max(0.01, response)), m_damping(damping), m_value(initial), m_target(initial) {
    m_timer.setInterval(frameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Spring::tick);
}

void Spring::setTarget(double target) {
    if (target == m_target && !m_timer.isActive() && m_value == target) {
        return;
    }
    m_target = target;
    if (!m_timer.isActive()) {
        m_clock.start();
        m_timer.start();
    }
}

void Spring::finish() {
    m_timer.stop();
    m_velocity = 0;
    if (m_value != m_target) {
        m_value = m_target;
        emit valueChanged(m_value);
    }
}

void Spring::step(double dt) {
    const double omega = 2 * std::numbers::pi / m_response;
    const double stiffness = omega * omega;
    const double friction = 2 * m_damping * omega;
    // Small fixed sub-steps keep the integration stable for long frames.
    int steps = std::max(1, int(std::ceil(dt / 0.002)));
    const double h = dt / steps;
    while (steps-- > 0) {
        const double force = -stiffness * (m_value - m_target) - friction * m_velocity;
        m_velocity += force * h;
        m_value += m_velocity * h;
    }
    if (std::abs(m_value - m_target) < 1e-4 && std::abs(m_velocity) < 1e-3) {
        m_value = m_target;
        m_velocity = 0;
        m_timer.stop();
    }
    emit valueChanged(m_value);
}

void Spring::tick() {
    const double dt = std::min(0.05, m_clock.restart() / 1000.0);
    step(dt);
}

Ease::Ease(double seconds, double initial, QObject* parent)
    : QObject(parent), m_seconds(seconds), m_value(initial), m_from(initial), m_to(initial) {
    m_timer.setInterval(frameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Ease::tick);
}

void Ease::setTarget(double target) {
    if (target == m_to) {
        return;
    }
    m_from = m_value;
    m_to = target;
    m_clock.start();
    m_timer.start();
}

void Ease::finish() {
    m_timer.stop();
    if (m_value != m_to) {
        m_value = m_to;
        emit valueChanged(m_value);
    }
}

void Ease::tick() {
    const double t = std::min(1.0, m_clock.elapsed() / 1000.0 / m_seconds);
    const double eased = t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    m_value = m_from + (m_to - m_from) * eased;
    if (t >= 1) {
        m_value = m_to;
        m_timer.stop();
    }
    emit valueChanged(m_value);
}

} // namespace vuzavo
