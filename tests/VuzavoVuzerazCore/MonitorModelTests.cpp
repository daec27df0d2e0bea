#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vuzavo;

TEST(MonitorModel, KeepsInMenuBarFromTheHookThenTheStoredBoolThenTrue) {
    struct Case {
        std::optional<std::string> hook;
        std::optional<nlohmann::json> stored;
        bool keeps;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, false, false},
        {std::nullopt, "no", true}, // not a Bool
        {"0", true, false},
        {"1", false, true},
        {"true", false, false}, // only "0" and "1" count
        {"", std::nullopt, true},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        LaunchHooks hooks;
        if (cases[index].hook) hooks.variables.emplace("DAZIRU_KEEP_IN_MENUBAR", *cases[index].hook);
        daziru::platform::MemoryDefaults defaults;
        if (cases[index].stored) defaults.setValue("keepInMenuBar", *cases[index].stored);
        MonitorModel model(defaults, hooks);
        EXPECT_EQ(model.keepsInMenuBar(), cases[index].keeps) << "case " << index;
        EXPECT_EQ(defaults.value("keepInMenuBar"), cases[index].stored) << "reading stores nothing";
    }
}

TEST(MonitorModel, EverySetStoresButOnlyChangesNotify) {
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{});
    daziru::platform::MemoryDefaults defaults;
    MonitorModel model(defaults);
    int changes = 0;
    QObject::connect(&model, &MonitorModel::keepsInMenuBarChanged, [&] { ++changes; });
    model.setKeepsInMenuBar(true);
    EXPECT_EQ(defaults.boolValue("keepInMenuBar"), true);
    EXPECT_EQ(changes, 0);
    model.setKeepsInMenuBar(false);
    EXPECT_EQ(defaults.boolValue("keepInMenuBar"), false);
    EXPECT_EQ(changes, 1);
}
