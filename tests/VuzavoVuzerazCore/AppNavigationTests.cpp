/*
 * Checks how the navigation picks its first module and rail state from launch hooks and stored
 * settings, and what a switch or a toggle then does. A switch to another module signals and ticks
 * the sound engine; a toggle signals and stores the choice but stays silent. Hooks are read once,
 * when the navigation is made, so the environment and stored values must be set before that.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using Variables = std::map<std::string, std::string>;

namespace {

// Builds a navigation from given variables and an optional stored rail value. The motion state is
// shared by the whole process, so it is reset at both ends to keep one test's setting out of the
// next.
struct Navigation {
    explicit Navigation(Variables variables = {}, std::optional<bool> stored = std::nullopt)
        : env(std::move(variables)) {
        MotionTestAccess::reset();
        // Must come before the navigation is made, which takes its first rail state from these
        // defaults. Without a stored value the key stays absent, which is a case of its own.
        if (stored) defaults.setBool("railCollapsed", *stored);
        navigation = std::make_unique<AppNavigation>(defaults, sound, LaunchHooks::read());
    }
    ~Navigation() { MotionTestAccess::reset(); }

    // The environment override is the first member, so it is in force when the constructor body
    // reads the hooks. The navigation is the last, so it goes before the defaults, sound engine
    // and scheduler it was given.
    daziru::platform::EnvironmentOverride env;
    TestScheduler scheduler;
    SoundEngine sound{scheduler, {}};
    daziru::platform::MemoryDefaults defaults;
    std::unique_ptr<AppNavigation> navigation;
};

} // namespace

TEST(AppNavigation, StartsFromTheHooksOrTheStoredRail) {
    struct Case {
        Variables variables;
        std::optional<bool> stored;
        AppModule module;
        bool collapsed;
    };
    // A known module wins over autoscan. "Drives" is no identifier, so it falls back to full care,
    // or to cleanup when autoscan is present, even with an empty value. For the rail, "collapsed"
    // and "expanded" beat the stored value, while the unknown "collapse" leaves the stored true in
    // force.
    const std::vector<Case> cases = {
        {{}, std::nullopt, AppModule::fullCare, false},
        {{{"DAZIRU_MODULE", "drives"}}, std::nullopt, AppModule::drives, false},
        {{{"DAZIRU_MODULE", "Drives"}}, std::nullopt, AppModule::fullCare, false},
        {{{"DAZIRU_MODULE", "Drives"}, {"DAZIRU_AUTOSCAN", "1"}}, std::nullopt, AppModule::cleanup, false},
        {{{"DAZIRU_AUTOSCAN", ""}}, std::nullopt, AppModule::cleanup, false},
        {{{"DAZIRU_MODULE", "contacts"}, {"DAZIRU_AUTOSCAN", ""}}, std::nullopt, AppModule::contacts, false},
        {{}, true, AppModule::fullCare, true},
        {{{"DAZIRU_RAIL", "collapsed"}}, false, AppModule::fullCare, true},
        {{{"DAZIRU_RAIL", "expanded"}}, true, AppModule::fullCare, false},
        {{{"DAZIRU_RAIL", "collapse"}}, true, AppModule::fullCare, true},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        Navigation nav(cases[index].variables, cases[index].stored);
        EXPECT_EQ(nav.navigation->module(), cases[index].module) << "case " << index;
        EXPECT_EQ(nav.navigation->railCollapsed(), cases[index].collapsed) << "case " << index;
    }
}

TEST(AppNavigation, SwitchingTicksOnceAndOnlyForAnotherModule) {
    Navigation nav;
    int changes = 0;
    QObject::connect(nav.navigation.get(), &AppNavigation::moduleChanged, [&] { ++changes; });
    // Full care is already shown, so this call must neither signal nor tick.
    nav.navigation->show(AppModule::fullCare);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(nav.sound.counters().ticks, 0);
    nav.navigation->show(AppModule::diskLens);
    EXPECT_EQ(nav.navigation->module(), AppModule::diskLens);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(nav.sound.counters().ticks, 1);
    EXPECT_EQ(nav.navigation->switchAnimation(), Animation::spring(0.45, 0.85));
    nav.scheduler.advance(0.1);
    nav.navigation->show(AppModule::drives);
    EXPECT_EQ(nav.sound.counters().ticks, 2);
}

TEST(AppNavigation, TogglingStoresEveryChoiceAndTheRailSurvivesARestart) {
    daziru::test::TempDir config;
    const std::string file = (config / "VuzavoVuzeraz/defaults.json").string();
    daziru::platform::EnvironmentOverride env(Variables{{"DAZIRU_RAIL", "expanded"}});
    TestScheduler scheduler;
    SoundEngine sound(scheduler, {});
    {
        // The inner scope ends the first launch: its navigation and defaults are gone before the
        // file is opened again below.
        daziru::platform::JsonFileDefaults defaults(file);
        defaults.setBool("railCollapsed", true);
        AppNavigation navigation(defaults, sound, LaunchHooks::read());
        EXPECT_FALSE(navigation.railCollapsed()); // the hook decides the start only
        int changes = 0;
        QObject::connect(&navigation, &AppNavigation::railCollapsedChanged, [&] { ++changes; });
        // The rail starts expanded despite the stored true, so this toggle collapses it and stores
        // the true that was there already. Only the second toggle's false shows that the value is
        // really written, and the third leaves true for the relaunch.
        navigation.toggleRail();
        EXPECT_EQ(defaults.boolValue("railCollapsed"), true);
        EXPECT_EQ(navigation.railAnimation(), Animation::spring(0.4, 0.82));
        navigation.toggleRail();
        EXPECT_EQ(defaults.boolValue("railCollapsed"), false);
        navigation.toggleRail();
        EXPECT_EQ(changes, 3);
        EXPECT_EQ(sound.counters().ticks, 0); // no sound for the rail
    }
    // The next launch, without the hook, reads the settings file afresh.
    env.unset("DAZIRU_RAIL");
    // A second object on the same file sees only what reached the disk, not what the first one
    // held in memory.
    daziru::platform::JsonFileDefaults relaunchedDefaults(file);
    AppNavigation relaunched(relaunchedDefaults, sound, LaunchHooks::read());
    EXPECT_TRUE(relaunched.railCollapsed());
}

TEST(AppNavigation, ReducedMotionUsesTheShortEase) {
    // With reduced motion, both the module switch and the rail give up their springs for the same
    // 0.2 ease.
    Navigation nav(Variables{{"DAZIRU_REDUCE_MOTION", "1"}});
    nav.navigation->show(AppModule::cleanup);
    nav.navigation->toggleRail();
    EXPECT_EQ(nav.navigation->switchAnimation(), Animation::easeInOut(0.2));
    EXPECT_EQ(nav.navigation->railAnimation(), Animation::easeInOut(0.2));
}
