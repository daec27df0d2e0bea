#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Frame/AppSettings.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <gtest/gtest.h>

using namespace vuzavo;
namespace fs = std::filesystem;

using vuzavo::test::KeepStandardDefaults;

TEST(AppSettings, AFixtureHomeKeepsTheSettingsInsideItAndLeavesTheUsersFileAlone) {
    daziru::test::TempDir user;
    const fs::path userFile = user / "config/VuzavoVuzeraz/defaults.json";
    user.writeFile("config/VuzavoVuzeraz/defaults.json", R"({"menuBarMetric": "disk"})");
    test::FixtureHome home({{"XDG_CONFIG_HOME", (user / "config").string()}, {"HOME", user.str()}});
    KeepStandardDefaults keep;

    EXPECT_EQ(appSettingsPath(), home.str() + "/.daziru-fixture/defaults.json");
    openAppSettings();
    auto& settings = daziru::platform::standardDefaults();
    EXPECT_EQ(settings.stringValue("menuBarMetric"), std::nullopt) << "the user's settings were read";
    settings.setString("menuBarMetric", "cpu");

    EXPECT_NE(daziru::test::readFile(home / ".daziru-fixture/defaults.json").find("\"cpu\""), std::string::npos);
    EXPECT_EQ(daziru::test::readFile(userFile), R"({"menuBarMetric": "disk"})");
}

TEST(AppSettings, WithoutAFixtureHomeTheSettingsAreTheUsersFile) {
    test::LiveHome home;
    KeepStandardDefaults keep;
    EXPECT_EQ(appSettingsPath(), home.str() + "/.config/VuzavoVuzeraz/defaults.json");
    openAppSettings();
    daziru::platform::standardDefaults().setBool("railCollapsed", true);
    EXPECT_TRUE(fs::exists(home / ".config/VuzavoVuzeraz/defaults.json"));
}
