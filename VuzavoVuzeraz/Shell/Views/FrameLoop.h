#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace vuzavo {

class FrameTicker;

// A motion that repeats for as long as its widget is shown (a light turning round a border, a
// breathing glow), driven by the window's frame driver at the calm rate rather than by an
// animation timer of its own: it stops with the window's frames and costs one repaint per calm
// frame. Its phase follows the main scheduler's clock, so tests set it through the test clock.
class FrameLoop : public QObject {
    Q_OBJECT
public:
    // `period` in seconds; each frame runs `step`, by default a repaint of the widget.
    FrameLoop(QWidget* widget, double period, std::function<void()> step = {});

    // Starts the loop at phase 0 (again, when it runs already).
    void start();
    void stop();
    // Started and not stopped (frames come only while the widget is shown and its window seen).
    bool isStarted() const { return started_; }
    // 0 ... 1 through the period; 0 while stopped.
    double phase() const;
    const FrameTicker& ticker() const { return *ticker_; }

private:
    double period_;
    double start_ = 0;
    bool started_ = false;
    FrameTicker* ticker_;
};

} // namespace vuzavo
