/*
 * Drives the motions of a window's widgets from one shared timer. A ticker finds or makes the
 * driver of its widget's window and attaches itself; changes of its pause, rate or visibility lead
 * to the driver's refresh(), which decides whether the timer runs and how fast. Motions below
 * display rate are held once the window is inactive or has gone long enough without input, and an
 * application-wide input filter wakes them.
 */
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vuzavo {

namespace {

// Watches the application's input for every window's driver: a key, a click, a wheel turn or a
// pointer move anywhere wakes the idle motions of all of them.
class InputWatch : public QObject {
public:
    // The first driver made installs the one filter on the application object, where it sees
    // events bound for every window before their receivers do.
    static InputWatch& shared() {
        static auto* watch = [] {
            auto* made = new InputWatch;
            QCoreApplication::instance()->installEventFilter(made);
            // Gone with the application, before any driver could ask again.
            QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { drivers().clear(); });
            return made;
        }();
        return *watch;
    }
    // Holds bare pointers: a driver adds itself when built and must take itself out when
    // destroyed, or the next input would reach a dead one.
    static std::vector<FrameDriver*>& drivers() {
        static std::vector<FrameDriver*> list;
        return list;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            // Only what the window system delivered: our own synthesised events are no input.
            if (event->spontaneous()) {
                for (FrameDriver* driver : drivers()) driver->noteActivity();
            }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

FrameDriver::FrameDriver(QWidget* window)
    : QObject(window), window_(window), lastActivity_(Scheduler::main().now()) {
    // of() looks the driver up by this name; if the two differed, each call would add another
    // driver to the window.
    setObjectName(QStringLiteral("frameDriver"));
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(displayInterval);
    connect(&timer_, &QTimer::timeout, this, &FrameDriver::runFrame);
    window_->installEventFilter(this);
    // The native window may not exist yet; later show and surface events look for it again.
    watchHandle();
    if (QCoreApplication::instance()) {
        InputWatch::shared();
        InputWatch::drivers().push_back(this);
    }
}

FrameDriver::~FrameDriver() {
    restCheck_.cancel();
    std::erase(InputWatch::drivers(), this);
}

// An inactive window rests at once, whatever its last input; an active one only after restAfter
// has passed.
bool FrameDriver::isResting() const {
    return !window_->isActiveWindow() || Scheduler::main().now() - lastActivity_ >= restAfter;
}

void FrameDriver::noteActivity() {
    lastActivity_ = Scheduler::main().now();
    // While frames run, noting the time is enough, since the pending rest check reads it afresh.
    // Only held motions need a refresh to start again, which keeps a stream of pointer moves
    // cheap.
    if (holding_) refresh();
}

void FrameDriver::scheduleRestCheck() {
    restCheck_.cancel();
    double left = std::max(0.0, lastActivity_ + restAfter - Scheduler::main().now());
    QPointer<FrameDriver> self(this);
    // The extra hundredth of a second puts the check past the limit, so that isResting() holds by
    // then. If input came meanwhile, refresh() finds the window awake and schedules the next
    // check.
    restCheck_ = Scheduler::main().after(left + 0.01, [self] {
        if (self) self->refresh();
    });
}

// The driver is a direct child of the window, so it is shared by the widgets in it and destroyed
// with it.
FrameDriver& FrameDriver::of(QWidget* widget) {
    QWidget* window = widget->window();
    if (auto* existing = window->findChild<FrameDriver*>(QStringLiteral("frameDriver"), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new FrameDriver(window);
}

bool FrameDriver::windowShowing() const {
    if (!window_->isVisible() || (window_->windowState() & Qt::WindowMinimized)) return false;
    QWindow* handle = window_->windowHandle();
    return handle && handle->isExposed() && handle->visibility() != QWindow::Minimized;
}

// The native window can appear late or be replaced, so the filter moves from the old handle to the
// new one.
void FrameDriver::watchHandle() {
    QWindow* handle = window_->windowHandle();
    if (handle == handle_) return;
    if (handle_) handle_->removeEventFilter(this);
    handle_ = handle;
    if (handle_) {
        handle_->installEventFilter(this);
        connect(handle_, &QWindow::visibilityChanged, this, &FrameDriver::refresh, Qt::UniqueConnection);
    }
}

bool FrameDriver::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Activation counts as input, so idle motions get a full spell before they are held again.
        if (watched == window_) noteActivity();
        QMetaObject::invokeMethod(this, &FrameDriver::refresh, Qt::QueuedConnection);
        break;
    case QEvent::WindowDeactivate:
        QMetaObject::invokeMethod(this, &FrameDriver::refresh, Qt::QueuedConnection);
        break;
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::PlatformSurface:
        if (watched == window_) watchHandle();
        // The exposure is settled once the event is handled.
        QMetaObject::invokeMethod(this, &FrameDriver::refresh, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}

void FrameDriver::attach(FrameTicker* ticker) {
    if (std::find(tickers_.begin(), tickers_.end(), ticker) == tickers_.end()) tickers_.emplace_back(ticker);
    refresh();
}

void FrameDriver::detach(FrameTicker* ticker) {
    // Drops entries whose ticker is already gone along with the one asked for.
    std::erase_if(tickers_, [ticker](const QPointer<FrameTicker>& t) { return !t || t == ticker; });
    refresh();
}

void FrameDriver::refresh() {
    watchHandle();
    bool any = false;
    bool display = false;
    bool idle = false;
    for (const auto& ticker : tickers_) {
        if (!ticker || !ticker->isActive()) continue;
        any = true;
        display = display || ticker->rate() == FrameRate::display;
        idle = idle || ticker->rate() == FrameRate::idle;
    }
    // Work counts as activity; idle motions alone are held at rest.
    if (display) lastActivity_ = Scheduler::main().now();
    holding_ = any && !display && isResting();
    if (!any || !windowShowing() || holding_) {
        timer_.stop();
        restCheck_.cancel();
        return;
    }
    // One interval serves all: a single active display-rate ticker makes the calm and idle ones
    // step at that rate too.
    int interval = display ? displayInterval : idle ? idleInterval : calmInterval;
    // Setting the interval of a running timer restarts its wait, so frequent refreshes at an
    // unchanged rate would keep putting off the next frame.
    if (timer_.interval() != interval) timer_.setInterval(interval);
    if (!timer_.isActive()) timer_.start();
    // No event announces that the input has stopped, so a timed check has to find it out.
    if (!display) scheduleRestCheck();
}

void FrameDriver::runFrame() {
    // refresh() runs only on changes, so a long display-rate motion must renew the activity
    // itself; otherwise the window could count as resting the moment it ends.
    if (timer_.isActive() && timer_.interval() == displayInterval) lastActivity_ = Scheduler::main().now();
    // A step may pause or add tickers; work on a copy.
    auto tickers = tickers_;
    for (const auto& ticker : tickers) {
        // Checked at each turn, because an earlier step may have deleted or paused this ticker.
        if (ticker && ticker->isActive()) ticker->step();
    }
}

FrameTicker::FrameTicker(QWidget* widget, std::function<void()> step)
    : QObject(widget), widget_(widget), step_(std::move(step)) {
    if (!step_) step_ = [widget] { widget->update(); };
    widget_->installEventFilter(this);
    reattach();
}

FrameTicker::~FrameTicker() {
    if (driver_) driver_->detach(this);
}

bool FrameTicker::isActive() const { return !paused_ && widget_->isVisible(); }

bool FrameTicker::isRunning() const { return isActive() && driver_ && driver_->isRunning(); }

void FrameTicker::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    // Comes after the new value is stored, because refresh() reads it back through isActive().
    if (driver_) driver_->refresh();
}

void FrameTicker::setRate(FrameRate rate) {
    if (rate_ == rate) return;
    rate_ = rate;
    if (driver_) driver_->refresh();
}

// A widget moved into another window leaves the old driver for that window's own; in the same
// window only its visibility may have changed, so a refresh is enough.
void FrameTicker::reattach() {
    FrameDriver* driver = &FrameDriver::of(widget_);
    if (driver != driver_) {
        if (driver_) driver_->detach(this);
        driver_ = driver;
        driver_->attach(this);
    } else {
        driver_->refresh();
    }
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            reattach();
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace vuzavo
