#include "VuzavoVuzeraz/Shell/Views/FrameLoop.h"

#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"

#include <QWidget>

#include <cmath>

namespace vuzavo {

FrameLoop::FrameLoop(QWidget* widget, double period, std::function<void()> step)
    : QObject(widget), period_(period), ticker_(new FrameTicker(widget, std::move(step))) {
    ticker_->setRate(FrameRate::calm); // its phase follows the clock, whatever the frame rate
    ticker_->setPaused(true);
}

void FrameLoop::start() {
    held_ = 0;
    started_ = false;
    resume();
}

void FrameLoop::stop() {
    held_ = 0;
    started_ = false;
    ticker_->setPaused(true);
}

void FrameLoop::hold() {
    if (!started_) return;
    held_ = phase();
    started_ = false;
    ticker_->setPaused(true);
}

void FrameLoop::resume() {
    if (started_) return;
    start_ = Scheduler::main().now() - held_ * period_;
    started_ = true;
    ticker_->setPaused(false);
}

double FrameLoop::phase() const {
    if (!(period_ > 0)) return 0;
    if (!started_) return held_;
    double turns = (Scheduler::main().now() - start_) / period_;
    return turns - std::floor(turns);
}

} // namespace vuzavo
