#include "VuzavoVuzeraz/Frame/AppModels.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Effects/VoiceDirector.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

namespace {

// The Cleanup scan as Full Care sees it.
class ScanContribution final : public FullCareContributor {
public:
    AppModule fullCareModule() const override { return AppModule::cleanup; }
};

} // namespace

const LaunchHooks& launchHooks() {
    static const LaunchHooks hooks = LaunchHooks::read();
    return hooks;
}

AppModels& AppModels::shared() {
    static auto* models = new AppModels(AppNavigation::shared());
    return *models;
}

AppModels::AppModels(AppNavigation& navigation)
    : scan_(std::make_unique<ScanModel>()), scanContribution_(std::make_unique<ScanContribution>()),
      apps_(std::make_unique<AppsModel>()), contacts_(std::make_unique<ContactsModel>()),
      clutter_(std::make_unique<ClutterModel>()), diskLens_(std::make_unique<DiskLensModel>()),
      performance_(std::make_unique<PerformanceModel>()), protection_(std::make_unique<ProtectionModel>()),
      drives_(std::make_unique<DrivesModel>()),
      fullCare_(std::make_unique<FullCareModel>(
          std::vector<FullCareContributor*>{scanContribution_.get(), protection_.get(), clutter_.get(), apps_.get(),
                                            performance_.get(), contacts_.get()},
          navigation)) {}

AppModels::~AppModels() = default;

} // namespace vuzavo
