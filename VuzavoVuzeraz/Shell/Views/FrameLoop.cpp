/*
 * Turns elapsed clock time into a repeating phase. The ticker only decides when the widget is
 * redrawn, so late or missed frames do not slow the motion.
 */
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
    start_ = Scheduler::main().now();
    started_ = true;
    ticker_->setPaused(false);
}

void FrameLoop::stop() {
    started_ = false;
    ticker_->setPaused(true);
}

double FrameLoop::phase() const {
    // Written as a negation so that a NaN period, like zero or a negative one, gives 0.
    if (!started_ || !(period_ > 0)) return 0;
    double turns = (Scheduler::main().now() - start_) / period_;
    return turns - std::floor(turns);
}

} // namespace vuzavo
