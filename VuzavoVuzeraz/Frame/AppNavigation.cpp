#include "VuzavoVuzeraz/Frame/AppNavigation.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"

namespace vuzavo {

using daziru::platform::envValue;

namespace {

constexpr const char* railKey = "railCollapsed";

AppModule startModule() {
    if (auto named = envValue("DAZIRU_MODULE")) {
        if (auto module = appModuleFromString(*named)) return *module;
    }
    return envValue("DAZIRU_AUTOSCAN") ? AppModule::cleanup : AppModule::fullCare;
}

bool startRail(const daziru::platform::UserDefaults& defaults) {
    auto rail = envValue("DAZIRU_RAIL");
    if (rail == "collapsed") return true;
    if (rail == "expanded") return false;
    return defaults.boolValue(railKey).value_or(false);
}

} // namespace

AppNavigation& AppNavigation::shared() {
    static auto* navigation = new AppNavigation(daziru::platform::standardDefaults(), SoundEngine::shared());
    return *navigation;
}

AppNavigation::AppNavigation(daziru::platform::UserDefaults& defaults, SoundEngine& sound)
    : defaults_(defaults), sound_(sound), module_(startModule()), railCollapsed_(startRail(defaults)) {}

void AppNavigation::show(AppModule module) {
    if (module == module_) return;
    switchAnimation_ = Motion::choose(Animation::spring(0.45, 0.85));
    module_ = module;
    emit moduleChanged();
    sound_.tick();
}

void AppNavigation::toggleRail() {
    railAnimation_ = Motion::choose(Animation::spring(0.4, 0.82));
    railCollapsed_ = !railCollapsed_;
    emit railCollapsedChanged();
    defaults_.setBool(railKey, railCollapsed_);
    Haptics::alignment();
}

} // namespace vuzavo
