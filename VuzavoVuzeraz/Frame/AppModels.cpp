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
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

const LaunchHooks& launchHooks() {
    static const LaunchHooks hooks = LaunchHooks::read();
    return hooks;
}

MonitorModel& monitorModel() {
    static auto* monitor = [] {
        MonitorServices services;
        services.hooks = &launchHooks();
        return new MonitorModel(daziru::platform::standardDefaults(), services);
    }();
    return *monitor;
}

AppModels& AppModels::shared() {
    static auto* models = new AppModels(AppNavigation::shared(), launchHooks());
    return *models;
}

namespace {

// The module's live services with the launch hooks handed on.
template <typename Services>
Services hooked(Services services, const LaunchHooks& hooks) {
    services.hooks = &hooks;
    return services;
}

ClutterServices hooked(ClutterServices services, const ClutterHooks& hooks) {
    services.hooks = hooks;
    return services;
}

} // namespace

AppModels::AppModels(AppNavigation& navigation, const LaunchHooks& hooks)
    : AppModels(navigation, hooks, ClutterHooks::parse(hooks)) {}

AppModels::AppModels(AppNavigation& navigation, const LaunchHooks& hooks, const ClutterHooks& clutterHooks)
    : scan_(std::make_unique<ScanModel>(hooked(ScanServices::live(), hooks))),
      apps_(std::make_unique<AppsModel>(AppsEnvironment::make(), AppsServices{})),
      contacts_(std::make_unique<ContactsModel>(hooks)),
      clutter_(std::make_unique<ClutterModel>(ClutterEnvironment::make(), hooked(ClutterServices{}, clutterHooks))),
      diskLens_(std::make_unique<DiskLensModel>(LensEnvironment::make(), hooked(LensServices{}, hooks))),
      performance_(std::make_unique<PerformanceModel>(std::nullopt, hooked(PerformanceServices{}, hooks))),
      protection_(
          std::make_unique<ProtectionModel>(ProtectionEnvironment::make(), hooked(ProtectionServices{}, hooks))),
      drives_(std::make_unique<DrivesModel>(DrivesEnvironment::make(hooks), hooked(DrivesServices{}, hooks))),
      fullCare_(std::make_unique<FullCareModel>(
          std::vector<FullCareContributor*>{scan_.get(), protection_.get(), clutter_.get(), apps_.get(),
                                            performance_.get(), contacts_.get()},
          navigation, hooked(FullCareServices{}, hooks))),
      scripted_(std::make_unique<ScriptedRun>(Scheduler::main())) {
    scripted_->drive(*clutter_, clutterHooks);
    scripted_->drive(*apps_, AppsHooks::parse(hooks));
}

AppModels::~AppModels() = default;

} // namespace vuzavo
