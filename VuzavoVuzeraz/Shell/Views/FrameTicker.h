#pragma once

#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

class QWidget;
class QWindow;

namespace vuzavo {

class FrameTicker;

// How often an animated view wants frames: at the display rate while something moves fast, or 20
// a second while only a slow idle motion runs (the clocks cap a step at 0.05 s, so they keep their
// speed at that rate); calm, 15 a second, for a slow motion whose clock steps through the longer
// gap or whose phase follows the clock (the Cleanup swirl at rest, the backdrop, the repeating
// lights of buttons and banners). The window's frames come at the fastest rate any of its tickers
// wants.
enum class FrameRate { calm, idle, display };

// The one frame timer of a top-level window. It calls the steps of the window's active tickers
// and runs only while one of them wants frames and the window can be seen: exposed on screen and
// not minimised (the window's own state, since a widget stays "visible" in an unmapped or
// minimised window). Made on first use as a child of the window and deleted with it.
//
// A window at rest takes no idle frames: while it is not the active window, or once a minute has
// passed without input or work (frames at the display rate), idle motions stay on their current
// frame. Input anywhere in the application, activation or work wakes them at once.
class FrameDriver : public QObject {
    Q_OBJECT
public:
    static constexpr int displayInterval = 16; // milliseconds
    static constexpr int idleInterval = 50;
    static constexpr int calmInterval = 66;
    static constexpr double restAfter = 60; // seconds without input or work

    // The driver of the widget's top-level window.
    static FrameDriver& of(QWidget* widget);

    bool isRunning() const { return timer_.isActive(); }
    // 16, 50 or 66 ms while running.
    int interval() const { return timer_.interval(); }
    // Whether the window is exposed and not minimised.
    bool windowShowing() const;

    // Whether idle motions are held: the window is not active, or nothing happened for a minute.
    bool isResting() const;
    // Input, focus or work: idle motions go on at once and the minute starts again.
    void noteActivity();

    // Runs one frame now, as the timer would (tests and review pictures).
    void runFrame();
    // Works out again whether to run and how fast; tickers call it when they change.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FrameDriver(QWidget* window);
    ~FrameDriver() override;
    void attach(FrameTicker* ticker);
    void detach(FrameTicker* ticker);
    void watchHandle();
    void scheduleRestCheck();
    friend class FrameTicker;

    QWidget* window_;
    QPointer<QWindow> handle_;
    std::vector<QPointer<FrameTicker>> tickers_;
    QTimer timer_;
    double lastActivity_;
    TimerHandle restCheck_;
    bool holding_ = false; // idle tickers held at rest
};

// An animated view's claim on its window's frames: calls the step (by default a repaint of the
// widget) on each frame while the widget is shown and the ticker is neither paused nor hidden.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    explicit FrameTicker(QWidget* widget, std::function<void()> step = {});
    ~FrameTicker() override;

    // Stops the frames while the widget stays shown (nothing moves).
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    void setRate(FrameRate rate);
    FrameRate rate() const { return rate_; }
    // Whether this ticker gets frames now: active and its window's driver running.
    bool isRunning() const;
    // Shown, not paused.
    bool isActive() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reattach();
    void step() { step_(); }
    friend class FrameDriver;

    QWidget* widget_;
    std::function<void()> step_;
    QPointer<FrameDriver> driver_;
    FrameRate rate_ = FrameRate::display;
    bool paused_ = false;
};

} // namespace vuzavo
