/*
 * Keeps the module on screen and the state of the rail, and tells the views when either changes.
 * Launch hooks decide the starting values ahead of the stored setting; after that, changes go
 * through show() and toggleRail().
 */
#include "VuzavoVuzeraz/Frame/AppNavigation.h"

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

namespace {

constexpr const char* railKey = "railCollapsed";

AppModule startModule(const LaunchHooks& hooks) {
    if (hooks.module) {
        // A name that matches no module falls through to the default below instead of failing.
        if (auto module = appModuleFromRawValue(*hooks.module)) return *module;
    }
    return hooks.autoScan ? AppModule::cleanup : AppModule::fullCare;
}

bool startRail(const daziru::platform::UserDefaults& defaults, const LaunchHooks& hooks) {
    if (hooks.rail == "collapsed") return true;
    if (hooks.rail == "expanded") return false;
    // Reached with no rail hook or with another word in it; a store without the key means
    // expanded.
    return defaults.boolValue(railKey).value_or(false);
}

} // namespace

AppNavigation& AppNavigation::shared() {
    static auto* navigation =
        new AppNavigation(daziru::platform::standardDefaults(), SoundEngine::shared(), launchHooks());
    return *navigation;
}

AppNavigation::AppNavigation(daziru::platform::UserDefaults& defaults, SoundEngine& sound, const LaunchHooks& hooks)
    : defaults_(defaults), sound_(sound), module_(startModule(hooks)), railCollapsed_(startRail(defaults, hooks)) {}

void AppNavigation::show(AppModule module) {
    if (module == module_) return;
    // Chosen before the signal goes out, because a view reacting to moduleChanged() reads
    // switchAnimation() for this very switch.
    switchAnimation_ = Motion::choose(Animation::spring(0.45, 0.85));
    module_ = module;
    emit moduleChanged();
    sound_.tick();
}

void AppNavigation::toggleRail() {
    railAnimation_ = Motion::choose(Animation::spring(0.4, 0.82));
    railCollapsed_ = !railCollapsed_;
    emit railCollapsedChanged();
    // Only a toggle writes the setting, so a rail state forced by a hook at start is not stored by
    // itself.
    defaults_.setBool(railKey, railCollapsed_);
    Haptics::alignment();
}

} // namespace vuzavo
