#pragma once

#include "VuzavoVuzeraz/Applications/AppsHooks.h"
#include "VuzavoVuzeraz/Cleanup/CleanupHooks.h"
#include "VuzavoVuzeraz/Clutter/ClutterHooks.h"
#include "VuzavoVuzeraz/Contacts/ContactsHooks.h"
#include "VuzavoVuzeraz/DiskLens/LensHooks.h"
#include "VuzavoVuzeraz/Drives/DrivesHooks.h"
#include "VuzavoVuzeraz/FullCare/FullCareHooks.h"
#include "VuzavoVuzeraz/Performance/PerformanceHooks.h"
#include "VuzavoVuzeraz/Protection/ProtectionHooks.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QMetaObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vuzavo {

class AppsModel;
class ClutterModel;
class ContactsModel;
class DiskLensModel;
class DrivesModel;
class FullCareModel;
class PerformanceModel;
class ProtectionModel;
class ScanModel;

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
    // Performance: once the first load is over, the choices, the launch filter and search and the
    // login items; the rescans every 2 s; then (fixture home only) the actions 1.5 s apart, each
    // confirmation confirmed 0.6 s after it opens.
    void drive(PerformanceModel& model, PerformanceHooks hooks);
    // Protection: after the first spoken scan, the tab (after its delay), the traces section
    // 0.6 s on, the choices, then the action 1.5 s on (fixture home only). A confirmation is
    // confirmed 3.5 s after it opens (a browser opened first, when asked), a result closed 4 s
    // after it shows (fixture home only).
    void drive(ProtectionModel& model, ProtectionHooks hooks);
    // Disk Lens: at the screen's first showing the volume, crossing volumes, a scan 0.6 s on and
    // the picker; 1.2 s after every finished scan the focus step by step, the choices, the pretend
    // hover, pointer and click, then the removal (fixture home only).
    void drive(DiskLensModel& model, LensHooks hooks);
    // Drives: after the first listing the chosen drive; in a demo its stage 0.4 s on (on the live
    // drives only a marked test image).
    void drive(DrivesModel& model, DrivesHooks hooks);
    // Contacts: after every successful read of the fixture address book (or of a fixture home's
    // folder) the tab, the kept name, the issues, the never-merged group, then the cleanup 1.5 s on
    // and its confirmation 2 s later.
    void drive(ContactsModel& model, ContactsHooks hooks);
    // Cleanup: 0.7 s after a scan the details of the named category, when it found something it
    // may clean; after every scan, when the hooks ask and a fixture home is set, the confirmation
    // 1.5 s on and (unless held) the clean 1.8 s after it opens.
    void drive(ScanModel& model, CleanupHooks hooks);
    // Full Care: after the first combined scan, a contributing module's findings 1.2 s on (and
    // that module shown); else the confirmation 1.5 s on and, with "run" and a fixture home, the
    // run 1.8 s after it opens.
    void drive(FullCareModel& model, FullCareHooks hooks);
    // The first main window has launched: the Full Care scan 0.7 s on when its hook asks (from
    // ready only).
    void launched();

private:
    struct Clutter;
    struct Apps;
    struct Performance;
    struct Protection;
    struct Lens;
    struct Drives;
    struct Contacts;
    struct FullCare;
    void appsLoaded(Apps& run);
    void clutterScanned(Clutter& run);
    void clutterChoose(Clutter& run);
    void clutterAct(Clutter& run);
    void performanceLoaded(Performance& run);
    void performanceAct(Performance& run, std::size_t index);
    void protectionScanned(Protection& run);
    void lensShown(Lens& run);
    void lensFocus(Lens& run, const std::shared_ptr<std::vector<std::string>>& steps, std::size_t step);
    void lensRest(Lens& run);
    void drivesListed(Drives& run);
    void contactsAnalyzed(Contacts& run);
    void fullCareResult(FullCare& run);

    TaskScope tasks_;
    WindowPlacer placer_;
    std::vector<std::unique_ptr<Clutter>> clutter_;
    std::vector<std::unique_ptr<Apps>> apps_;
    // Made where their types are complete (one file per module), so held by shared pointers.
    std::vector<std::shared_ptr<Performance>> performance_;
    std::vector<std::shared_ptr<Protection>> protection_;
    std::vector<std::shared_ptr<Lens>> lens_;
    std::vector<std::shared_ptr<Drives>> drives_;
    std::vector<std::shared_ptr<Contacts>> contacts_;
    std::vector<std::shared_ptr<FullCare>> fullCare_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace vuzavo
