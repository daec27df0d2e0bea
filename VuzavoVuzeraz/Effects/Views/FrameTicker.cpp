/*
 * Runs a callback from a 16 ms timer. Pausing and the widget's show and hide events all lead to
 * refresh(), the one place that starts or stops the timer.
 */
#include "VuzavoVuzeraz/Effects/Views/FrameTicker.h"

#include <QEvent>
#include <QWidget>

namespace vuzavo {

FrameTicker::FrameTicker(QWidget* widget, std::function<void()> step)
    : QObject(widget), widget_(widget), step_(std::move(step)) {
    if (!step_) step_ = [widget] { widget->update(); };
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { step_(); });
    widget_->installEventFilter(this);
    refresh();
}

void FrameTicker::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    refresh();
}

// Returns false so that the widget still receives the events watched here.
bool FrameTicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) refresh();
    return false;
}

void FrameTicker::refresh() {
    bool run = !paused_ && widget_->isVisible();
    // Starting an active timer again would restart its interval, so only real changes reach it.
    if (run && !timer_.isActive()) {
        timer_.start();
    } else if (!run && timer_.isActive()) {
        timer_.stop();
    }
}

} // namespace vuzavo
