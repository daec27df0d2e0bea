#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace vuzavo;
using namespace vuzavo::test;

namespace {

// The head of a type 2 AppImage: an ELF file with "AI" and 2 in bytes 8 to 10.
std::string appImage() {
    std::string bytes("\x7f"
                      "ELF\x02\x01\x01\x00"
                      "AI\x02",
                      11);
    return bytes + std::string(4000, 'x');
}

} // namespace

// An AppImage kept in Downloads that a menu entry, an autostart entry or a unit runs is an
// installed program: Select All passes it by (and the folder holding it), the header still reads
// "all", and its row says what runs it. One the user marks by hand is marked.
TEST(ClutterInstalledPrograms, SelectAllPassesByWhatAnEntryRuns) {
    FixtureHome home;
    const std::string root = home.str();
    home.writeFile(".daziru-fixture/layout", "linux");
    home.writeFile("Downloads/Games/Vexel-2.0-x86_64.AppImage", appImage());
    home.writeFile("Downloads/Tray-1.1.AppImage", appImage());
    home.writeFile("Downloads/sync-agent.AppImage", appImage());
    home.writeFile("Downloads/Loose-3.0.AppImage", appImage());
    home.writeFile("Downloads/setup.deb", std::string(3000, 'd'));
    home.writeFile(".local/share/applications/vexel.desktop",
                   "[Desktop Entry]\nType=Application\nName=Vexel\nExec=" + root +
                       "/Downloads/Games/Vexel-2.0-x86_64.AppImage %U\n");
    home.writeFile(".config/autostart/tray.desktop",
                   "[Desktop Entry]\nType=Application\nName=Tray\nExec=~/Downloads/Tray-1.1.AppImage --hidden\n");
    home.writeFile(".config/systemd/user/sync.service", "[Service]\nExecStart=%h/Downloads/sync-agent.AppImage -d\n");

    TestScheduler scheduler;
    ClutterServices services;
    services.scheduler = &scheduler;
    services.fullDiskAccess = [] { return true; };
    services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
    services.alignmentFeedback = [] {};
    ClutterModel model(ClutterEnvironment::make(), std::move(services));
    model.scan(false);
    ASSERT_TRUE(scheduler.drainUntil([&] { return !model.hasScanTask(); }, 20) && scheduler.settle());
    ASSERT_TRUE(model.downloads());

    model.setAllShown(ClutterTab::downloads, true);
    std::map<std::string, std::pair<bool, QString>> rows; // name: selected, what runs it
    std::map<std::string, std::string> urls;
    for (const auto& item : *model.downloads()) {
        urls[item.url.substr(item.url.rfind('/') + 1)] = item.url;
        rows[item.url.substr(item.url.rfind('/') + 1)] = {model.selection().isSelected(clutterPathKey(item.url)),
                                                          ClutterFormat::startedBy(item)};
    }
    const std::map<std::string, std::pair<bool, QString>> expected = {
        {"Games",
         {false, QStringLiteral("Holds Vexel-2.0-x86_64.AppImage, an installed program: vexel.desktop runs it")}},
        {"Tray-1.1.AppImage", {false, QStringLiteral("Installed program: the autostart entry tray.desktop starts it")}},
        {"sync-agent.AppImage", {false, QStringLiteral("Installed program: the unit sync.service runs it")}},
        {"Loose-3.0.AppImage", {true, QString()}},
        {"setup.deb", {true, QString()}},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(model.shownSelectionState(ClutterTab::downloads), SelectionState::all);

    // By hand it goes like any other row; Select None takes it out again.
    const std::string tray = urls["Tray-1.1.AppImage"];
    model.toggleURL(tray);
    EXPECT_TRUE(model.selection().isSelected(clutterPathKey(tray)));
    model.setAllShown(ClutterTab::downloads, false);
    EXPECT_FALSE(model.selection().isSelected(clutterPathKey(tray)));
    EXPECT_FALSE(model.selection().isSelected(clutterPathKey(urls["setup.deb"])));
}

// The menu entry's wording, for a program that is the row itself.
TEST(ClutterInstalledPrograms, TheRowSaysWhichEntryRunsIt) {
    daziru::clutter::DownloadItem item;
    item.url = "/home/ann/Downloads/Vexel.AppImage";
    item.startedBy = daziru::clutter::ProgramStarter{daziru::clutter::ProgramStarter::Kind::menuEntry,
                                                     "/home/ann/.local/share/applications/vexel.desktop", item.url};
    EXPECT_EQ(ClutterFormat::startedBy(item),
              QStringLiteral("Installed program: the menu entry vexel.desktop runs it"));
}
