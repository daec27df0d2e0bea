/*
 * Checks where the settings are kept and how the scan status path is remembered in them. The first
 * two tests open the process-wide defaults inside a fixture home or in the user's configuration
 * folder. The last one lets real scans measure a path and follows the record that is stored,
 * reused or replaced. The status path is process-wide too, so it is set anew for each case and
 * restored at the end.
 */
#include "DaziruClutter/DiskScanner.h"
#include "DaziruPlatform/Processors.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Frame/AppSettings.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vuzavo;
namespace fs = std::filesystem;

using vuzavo::test::KeepStandardDefaults;

TEST(AppSettings, AFixtureHomeKeepsTheSettingsInsideItAndLeavesTheUsersFileAlone) {
    daziru::test::TempDir user;
    // The user's file holds a metric of its own, so both reading from it and writing to it would
    // show up below.
    const fs::path userFile = user / "config/VuzavoVuzeraz/defaults.json";
    user.writeFile("config/VuzavoVuzeraz/defaults.json", R"({"menuBarMetric": "disk"})");
    test::FixtureHome home({{"XDG_CONFIG_HOME", (user / "config").string()}, {"HOME", user.str()}});
    KeepStandardDefaults keep;

    EXPECT_EQ(appSettingsPath(), home.str() + "/.daziru-fixture/defaults.json");
    openAppSettings();
    auto& settings = daziru::platform::standardDefaults();
    EXPECT_EQ(settings.stringValue("menuBarMetric"), std::nullopt) << "the user's settings were read";
    settings.setString("menuBarMetric", "cpu");

    // The file holds the new value right after setString; no separate save is needed.
    EXPECT_NE(daziru::test::readFile(home / ".daziru-fixture/defaults.json").find("\"cpu\""), std::string::npos);
    EXPECT_EQ(daziru::test::readFile(userFile), R"({"menuBarMetric": "disk"})");
}

TEST(AppSettings, WithoutAFixtureHomeTheSettingsAreTheUsersFile) {
    test::LiveHome home;
    KeepStandardDefaults keep;
    // No configuration folder is named here, so the path falls back to .config in the home.
    EXPECT_EQ(appSettingsPath(), home.str() + "/.config/VuzavoVuzeraz/defaults.json");
    openAppSettings();
    daziru::platform::standardDefaults().setBool("railCollapsed", true);
    EXPECT_TRUE(fs::exists(home / ".config/VuzavoVuzeraz/defaults.json"));
}

TEST(AppSettings, TheScanStatusPathIsMeasuredOnceAndKeptForItsKernel) {
    using daziru::clutter::StatusPath;
    // Asking for the ring and reading back something else tells that it cannot be used here. There
    // would then be no choice to measure, so the test is skipped.
    daziru::clutter::setStatusPath(StatusPath::ring);
    if (daziru::clutter::chosenStatusPath() != StatusPath::ring)
        GTEST_SKIP() << "no io_uring here: every path is direct";
    // Removes the measurement callback and returns to automatic even when an assertion leaves the
    // test early. Otherwise later scans in this process would still use this test's callback and
    // path.
    struct Restore {
        ~Restore() {
            daziru::clutter::onStatusPathMeasured({});
            daziru::clutter::setStatusPath(StatusPath::automatic);
        }
    } restore;
    daziru::test::TempDir tree;
    // Enough entries for a measurement to settle in one scan.
    for (int folder = 0; folder < 200; ++folder) {
        for (int file = 0; file < 60; ++file)
            tree.writeFile("f" + std::to_string(folder) + "/n" + std::to_string(file), "x");
    }
    // Scans with one worker and checks that every file was counted: 200 folders of 60 files make
    // 12000. The count must hold whichever status path the scan uses.
    auto scan = [&] {
        daziru::clutter::DiskScanOptions options = daziru::clutter::DiskScanOptions::defaults();
        options.parallelism = 1;
        EXPECT_EQ(daziru::clutter::DiskScanner(options).scan(tree.str()).fileCount(), 12000);
    };
    using nlohmann::json;
    // Taken from the running machine, because a stored path has to match the processors this
    // process may use.
    const std::string processors = daziru::platform::allowedProcessors();
    // The complete record: path, kernel, processors and the measure that judged it. It is the only
    // stored value below that is used as it stands.
    const json direct = {
        {"path", "direct"}, {"kernel", "6.18.44"}, {"processors", processors}, {"by", "processorTime"}};
    struct Case {
        const char* name;
        std::optional<json> stored;
        std::optional<StatusPath> forced;
        StatusPath before; // the path in use before the first scan: automatic measures on it
    };
    // Without a forced path, only the complete matching record starts on its stored path; every
    // other row starts automatic and is measured again. Appending ",4095" to the processor list
    // makes it differ from the real one on purpose. The last row has a usable record too, but the
    // ring forced beforehand wins over it.
    for (const Case& row : {
             Case{"fresh settings", std::nullopt, std::nullopt, StatusPath::automatic},
             Case{"kept for this kernel", direct, std::nullopt, StatusPath::direct},
             Case{"kept for another kernel", json{{"path", "direct"}, {"kernel", "6.1.0"}, {"processors", processors}},
                  std::nullopt, StatusPath::automatic},
             Case{"kept for other processors",
                  json{{"path", "direct"}, {"kernel", "6.18.44"}, {"processors", processors + ",4095"}}, std::nullopt,
                  StatusPath::automatic},
             Case{"kept before processors were kept with it", json{{"path", "direct"}, {"kernel", "6.18.44"}},
                  std::nullopt, StatusPath::automatic},
             Case{"a path this version does not know",
                  json{{"path", "sideways"}, {"kernel", "6.18.44"}, {"processors", processors}}, std::nullopt,
                  StatusPath::automatic},
             Case{"no kernel", json{{"path", "direct"}, {"processors", processors}}, std::nullopt,
                  StatusPath::automatic},
             // Judged by the wall time, which a busy machine's scheduler decides as much as the paths.
             Case{"kept when the wall time judged it",
                  json{{"path", "direct"}, {"kernel", "6.18.44"}, {"processors", processors}}, std::nullopt,
                  StatusPath::automatic},
             Case{"forced in this process", direct, StatusPath::ring, StatusPath::ring},
         }) {
        SCOPED_TRACE(row.name);
        daziru::platform::MemoryDefaults settings;
        if (row.stored) settings.setValue("scanStatusPath", *row.stored);
        // Set before the settings are consulted, so that a forced path can be seen to survive the
        // stored one. For the other rows it clears what the previous row left behind.
        daziru::clutter::setStatusPath(row.forced.value_or(StatusPath::automatic));
        // The kernel version is passed in, so the rows do not depend on the kernel the test runs
        // on.
        keepScanStatusPath(settings, "6.18.44");
        EXPECT_EQ(daziru::clutter::chosenStatusPath(), row.before);
        scan();
        const StatusPath used = daziru::clutter::chosenStatusPath();
        if (row.before == StatusPath::automatic) {
            // Measured on that scan and kept for this kernel.
            EXPECT_NE(used, StatusPath::automatic);
            EXPECT_EQ(settings.value("scanStatusPath"), (json{{"path", std::string(daziru::clutter::rawValue(used))},
                                                              {"kernel", "6.18.44"},
                                                              {"processors", processors},
                                                              {"by", "processorTime"}}));
        } else {
            // Used as it was, nothing measured or stored.
            EXPECT_EQ(used, row.before);
            // The record is untouched. In the forced row it still says direct although the scan
            // used the ring.
            EXPECT_EQ(settings.value("scanStatusPath"), row.stored);
        }
    }
}
