#pragma once

#include "VuzavoVuzeraz/Applications/AppsHooks.h"
#include "VuzavoVuzeraz/Clutter/ClutterHooks.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

namespace vuzavo {

class AppsModel;
class ClutterModel;

// Plays the scripted runs that launch hooks ask for (filters, choices, sheets, removals, window
// placement) as a user would: through the models' public operations only, every wait on the
// scheduler, so tests run a whole script on their clock. The product models know nothing of it.
// Main thread only.
class ScriptedRun {
public:
    // Moves the main window to x, y points from the top-left of its screen (and sizes its content
    // with four numbers); set by the window's view.
    using WindowPlacer = std::function<void(const std::vector<double>& numbers)>;

    explicit ScriptedRun(Scheduler& scheduler);
    ~ScriptedRun();
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;

    void setWindowPlacer(WindowPlacer placer) { placer_ = std::move(placer); }

    // Clutter: places the window 0.3 s after each showing of the screen until the script ran, and
    // after the first scan applies the filters, the tab, then (once the photo search is over) the
    // choices, the compare sheet and the removal. `model` outlives this driver.
    void drive(ClutterModel& model, ClutterHooks hooks);
    // Applications: once the first catalogue is in, the layout, filter, sort, checks and focus,
    // then the orphans mode; the request 1.5 s later (fixture home only). Every orphan found is
    // chosen and every confirmation confirmed 2.2 s after it opens, when the hooks ask and a
    // fixture home is set.
    void drive(AppsModel& model, AppsHooks hooks);

private:
    struct Clutter;
    struct Apps;
    void appsLoaded(Apps& run);
    void clutterScanned(Clutter& run);
    void clutterChoose(Clutter& run);
    void clutterAct(Clutter& run);

    TaskScope tasks_;
    WindowPlacer placer_;
    std::vector<std::unique_ptr<Clutter>> clutter_;
    std::vector<std::unique_ptr<Apps>> apps_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace vuzavo
