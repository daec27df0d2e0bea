/*
 * Builds the long-lived objects of the process on first use and wires them together. The launch
 * hooks are read first, the module hooks are parsed from them, and the models are built from those
 * typed values over the shared navigation. Full Care holds raw pointers to six of the other models
 * and the scripted run is given references to the models it plays on, so the order of construction
 * and destruction matters.
 */
#include "VuzavoVuzeraz/Frame/AppModels.h"

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Effects/VoiceDirector.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/ModuleHooks.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

// The initialiser runs once, so an unknown name is warned about once, however many callers ask
// later.
const LaunchHooks& launchHooks() {
    static const LaunchHooks hooks = [] {
        LaunchHooks read = LaunchHooks::read();
        ModuleHooks::warnUnknown(read);
        return read;
    }();
    return hooks;
}

// Goes through launchHooks(), so a caller that starts here still has the hooks read and checked
// first.
const ModuleHooks& moduleHooks() {
    static const ModuleHooks hooks = ModuleHooks::parse(launchHooks());
    return hooks;
}

MonitorModel& monitorModel() {
    const MonitorHooks& hooks = moduleHooks().monitor;
    // services() and environment() are evaluated on the first call only; later calls return the
    // same model.
    static auto* monitor = new MonitorModel(daziru::platform::standardDefaults(), hooks.services(), hooks.environment());
    return *monitor;
}

AppModels& AppModels::shared() {
    static auto* models = new AppModels(AppNavigation::shared(), launchHooks(), moduleHooks());
    return *models;
}

namespace {

// The module's live services with its hooks handed on.
template <typename Services, typename Hooks>
Services hooked(Services services, const Hooks& hooks) {
    // `services` is this function's own copy, so the caller's value keeps its old hooks.
    services.hooks = hooks;
    return services;
}

} // namespace

// The parsed temporary lives until the constructor it delegates to has returned, so hooks needed
// later must be copied out of it.
AppModels::AppModels(AppNavigation& navigation, const LaunchHooks& hooks)
    : AppModels(navigation, hooks, ModuleHooks::parse(hooks)) {}

// Members are initialised in the order the class declares them, not the order written here.
// fullCare_ calls get() on six earlier members, so declaring it above one of them would pass an
// uninitialised pointer. Destruction runs in reverse, which ends fullCare_ before its
// contributors.
AppModels::AppModels(AppNavigation& navigation, const LaunchHooks&, const ModuleHooks& modules)
    : scan_(std::make_unique<ScanModel>(hooked(ScanServices::live(), modules.cleanup))),
      apps_(std::make_unique<AppsModel>(AppsEnvironment::make(), AppsServices{})),
      contacts_(std::make_unique<ContactsModel>(modules.contacts)),
      clutter_(std::make_unique<ClutterModel>(ClutterEnvironment::make(), hooked(ClutterServices{}, modules.clutter))),
      diskLens_(std::make_unique<DiskLensModel>(LensEnvironment::make(modules.lens.sampleVolumes),
                                                modules.lens.services())),
      performance_(
          std::make_unique<PerformanceModel>(std::nullopt, hooked(PerformanceServices{}, modules.performance))),
      protection_(std::make_unique<ProtectionModel>(ProtectionEnvironment::make(), ProtectionServices{})),
      drives_(std::make_unique<DrivesModel>(DrivesEnvironment::make(modules.drives), DrivesServices{})),
      fullCare_(std::make_unique<FullCareModel>(std::vector<FullCareContributor*>{scan_.get(), protection_.get(),
                                                                                  clutter_.get(), apps_.get(),
                                                                                  performance_.get(), contacts_.get()},
                                                navigation, FullCareServices{})),
      scripted_(std::make_unique<ScriptedRun>(Scheduler::main())) {
    // The models all exist by now, and the scripts are attached before the constructor returns, so
    // a caller cannot start work ahead of them.
    scripted_->drive(*scan_, modules.cleanup);
    scripted_->drive(*apps_, modules.apps);
    scripted_->drive(*contacts_, modules.contacts);
    scripted_->drive(*clutter_, modules.clutter);
    scripted_->drive(*diskLens_, modules.lens);
    scripted_->drive(*performance_, modules.performance);
    scripted_->drive(*protection_, modules.protection);
    scripted_->drive(*drives_, modules.drives);
    scripted_->drive(*fullCare_, modules.fullCare);
}

// Defaulted here because unique_ptr needs complete types to delete, and the header only
// forward-declares the models.
AppModels::~AppModels() = default;

} // namespace vuzavo
