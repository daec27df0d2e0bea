#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorDetailHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorDetailState.h"

#include <QObject>
#include <QPointer>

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
// first show and reuses it after, opens it 900 by 600 centred the first time (or where the user
// left it, kept in the settings under "MonitorDetail"), closes it with Escape, tells the model
// while it is visible, and runs the detail window's launch hooks. Main thread only.
class MonitorDetailWindow : public QObject {
    Q_OBJECT
public:
    static constexpr const char* geometryKey = "MonitorDetail";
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
