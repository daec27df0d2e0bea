#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorDetailHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorDetailState.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

class MonitorDetailView;
class MonitorModel;
class Scheduler;
class TaskScope;

// The monitor's detail window and what it shares between openings: it makes the window on the
// first show and reuses it after, opens it 900 by 600 centred the first time (smaller where the
// screen's free area is, frame included; or where the user left it, kept in the settings under
// "MonitorDetail"), scrolls its content below 840 by 560, closes it with Escape, tells the model
// while it is visible, and runs the detail window's launch hooks. Main thread only.
class MonitorDetailWindow : public QObject {
    Q_OBJECT
public:
    static constexpr const char* geometryKey = "MonitorDetail";
    static constexpr QSize defaultSize{900, 600};
    // The content's own least size: smaller, and the window scrolls it.
    static constexpr QSize leastUnscrolled{840, 560};
    // Small enough that the window and its frame fit a 1920 by 1080 screen at 200 % with a
    // desktop panel.
    static constexpr QSize leastSize{640, 400};
    static constexpr double cycleStep = 3; // seconds between the cycle hook's sections

    MonitorDetailWindow(MonitorModel& model, daziru::platform::UserDefaults& defaults, MonitorDetailHooks hooks,
                        Scheduler& scheduler);
    ~MonitorDetailWindow() override;

    MonitorDetailState& state() { return state_; }
    // Null before the first show; the same window after.
    QWidget* window() const { return window_; }
    MonitorDetailView* view() const { return view_; }

    // Brings the window up on the section (making it the first time) and schedules the Escape
    // hook's key when it is set.
    void show(MonitorSection section);
    // Once at start, by the tray presence: the window hook with its range and cycle.
    void runTestHooks();

    // The window's own events.
    void windowWillClose();
    void windowMinimised(bool minimised);

private:
    void makeWindow();
    void storeGeometry();
    void cycle(std::size_t index);

    MonitorModel& model_;
    daziru::platform::UserDefaults& defaults_;
    MonitorDetailHooks hooks_;
    std::unique_ptr<TaskScope> tasks_;
    MonitorDetailState state_;
    QPointer<QWidget> window_;
    MonitorDetailView* view_ = nullptr;
};

} // namespace vuzavo
