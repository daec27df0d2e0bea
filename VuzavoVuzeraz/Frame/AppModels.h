#pragma once

#include <memory>

namespace vuzavo {

class AppNavigation;
class AppsModel;
class ClutterModel;
class ContactsModel;
class DiskLensModel;
class DrivesModel;
class FullCareModel;
class MonitorModel;
class PerformanceModel;
class ProtectionModel;
class ScanModel;
class ScriptedRun;
class VoiceDirector;
struct LaunchHooks;
struct ModuleHooks;

// The launch hooks of this process: read from the environment once, on first use (main does that
// before anything else; a DAZIRU_ name that nothing reads is warned about then), and handed from
// here to the navigation, lifecycle, views and models.
const LaunchHooks& launchHooks();
// Every module's hooks from launchHooks(), parsed on first use.
const ModuleHooks& moduleHooks();

// The tray monitor of this process, made on first use over the stored settings and the launch
// hooks; never released. Its sampling starts with the tray presence.
MonitorModel& monitorModel();

// Every module's screen model, made once and kept for the life of the process. The constructors
// only choose their live or fixture implementations and load stored settings; no work starts in
// them. Main thread only.
class AppModels {
public:
    // Made on first use (by the first main view) over AppNavigation::shared(); never released.
    static AppModels& shared();

    // Makes the models in this order: scan, applications, contacts, clutter, Disk Lens,
    // performance, protection, drives, then Full Care over the contributors scan, protection,
    // clutter, applications, performance and contacts, with the navigation state.
    // The models get their modules' hooks from `modules` (parsed from `hooks` when not given); the
    // scripted run plays theirs.
    AppModels(AppNavigation& navigation, const LaunchHooks& hooks);
    AppModels(AppNavigation& navigation, const LaunchHooks& hooks, const ModuleHooks& modules);
    ~AppModels();
    AppModels(const AppModels&) = delete;
    AppModels& operator=(const AppModels&) = delete;

    ScanModel& scan() const { return *scan_; }
    AppsModel& apps() const { return *apps_; }
    ContactsModel& contacts() const { return *contacts_; }
    ClutterModel& clutter() const { return *clutter_; }
    DiskLensModel& diskLens() const { return *diskLens_; }
    PerformanceModel& performance() const { return *performance_; }
    ProtectionModel& protection() const { return *protection_; }
    DrivesModel& drives() const { return *drives_; }
    FullCareModel& fullCare() const { return *fullCare_; }
    // Plays the scripted runs the launch hooks ask for over the models.
    ScriptedRun& scripted() const { return *scripted_; }

private:
    // Declared in creation order.
    std::unique_ptr<ScanModel> scan_;
    std::unique_ptr<AppsModel> apps_;
    std::unique_ptr<ContactsModel> contacts_;
    std::unique_ptr<ClutterModel> clutter_;
    std::unique_ptr<DiskLensModel> diskLens_;
    std::unique_ptr<PerformanceModel> performance_;
    std::unique_ptr<ProtectionModel> protection_;
    std::unique_ptr<DrivesModel> drives_;
    std::unique_ptr<FullCareModel> fullCare_;
    // Goes before the models it drives.
    std::unique_ptr<ScriptedRun> scripted_;

public:
    // Made by the first main view's launch task; none before. Declared last, so it goes before
    // the scan model it speaks for.
    std::unique_ptr<VoiceDirector> director;
};

} // namespace vuzavo
