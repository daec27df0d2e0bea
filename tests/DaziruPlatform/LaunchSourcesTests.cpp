#include "DaziruPlatform/Autostart.h"
#include "DaziruPlatform/SystemdUnits.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::platform;

TEST(Autostart, UserFilesMaskSystemFiles) {
    daziru::test::TempDir dir;
    dir.writeFile("user/autostart/shared.desktop", "[Desktop Entry]\nName=Mine\nHidden=true\nExec=shared\n");
    dir.writeFile("user/autostart/broken.desktop", "not a desktop entry");
    dir.writeFile("user/autostart/notes.txt", "[Desktop Entry]\n");
    dir.writeFile("etc/autostart/shared.desktop", "[Desktop Entry]\nName=System\nExec=shared\n");
    dir.writeFile("etc/autostart/tracker.desktop",
                  "[Desktop Entry]\nExec=/usr/libexec/tracker --autostart %u\nX-GNOME-Autostart-enabled=false\n");
    dir.writeFile("etc2/autostart/tracker.desktop", "[Desktop Entry]\nName=Lower\n");

    auto entries =
        readAutostartEntries({dir.str() + "/user/autostart",
                              {dir.str() + "/etc/autostart", dir.str() + "/etc2/autostart", dir.str() + "/none"}});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].fileName, "broken.desktop");
    EXPECT_FALSE(entries[0].readable);
    EXPECT_EQ(entries[0].name(), "broken");
    EXPECT_EQ(entries[1].name(), "Mine");
    EXPECT_TRUE(entries[1].isUserFile);
    EXPECT_TRUE(entries[1].isDisabled());
    EXPECT_EQ(entries[2].path, dir.str() + "/etc/autostart/tracker.desktop");
    EXPECT_FALSE(entries[2].isUserFile);
    EXPECT_TRUE(entries[2].isDisabled());
    EXPECT_EQ(entries[2].arguments(), (std::vector<std::string>{"/usr/libexec/tracker", "--autostart"}));
    EXPECT_EQ(entries[2].program(), "/usr/libexec/tracker");
}

TEST(SystemdUnits, ReadsUnitFiles) {
    auto unit = parseSystemdUnit(
        "[Unit]\nDescription=Sync files\n# ExecStart=/bin/false\n[Service]\n"
        "ExecStart=-/usr/bin/sync-agent --config \"/home/u/my conf\" \\\n  --verbose\n"
        "ExecStart=/second\nRestart=on-failure\n[Install]\nWantedBy=default.target\nWantedBy=graphical-session.target "
        "other.target\n");
    EXPECT_EQ(unit.description, "Sync files");
    EXPECT_EQ(unit.execStart,
              (std::vector<std::string>{"/usr/bin/sync-agent", "--config", "/home/u/my conf", "--verbose"}));
    EXPECT_EQ(unit.restart, "on-failure");
    EXPECT_EQ(unit.wantedBy, (std::vector<std::string>{"default.target", "graphical-session.target", "other.target"}));

    daziru::test::TempDir dir;
    dir.writeFile("user/sync.service", "[Service]\nExecStart=/usr/bin/mine\n");
    dir.writeFile("user/template@.service", "[Service]\nExecStart=/x\n");
    dir.writeFile("user/-evil.service", "[Service]\nExecStart=/x\n");
    dir.writeFile("user/timer.timer", "");
    std::filesystem::create_symlink("/dev/null", dir / "user/masked.service");
    dir.writeFile("global/sync.service", "[Service]\nExecStart=/usr/bin/global\n");
    dir.writeFile("global/masked.service", "[Service]\nExecStart=/usr/bin/masked\n");
    dir.writeFile("global/pipewire.service", "[Unit]\nDescription=PipeWire\n");
    auto units = readSystemdUserUnits({dir.str() + "/user", {dir.str() + "/global"}});
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].name, "sync.service");
    EXPECT_TRUE(units[0].isUserUnit);
    EXPECT_EQ(units[0].execStart, std::vector<std::string>{"/usr/bin/mine"});
    EXPECT_EQ(units[1].name, "pipewire.service");
    EXPECT_FALSE(units[1].isUserUnit);
}

TEST(SystemdUnits, NamesArgumentsAndStates) {
    for (const char* good : {"a.service", "dbus-:1.2-org.a@x.service", "x\\x2dy.service"})
        EXPECT_TRUE(isSafeUnitName(good)) << good;
    for (const char* bad :
         {"-a.service", "a.timer", ".service", "a b.service", "a;b.service", "a/b.service", "é.service"})
        EXPECT_FALSE(isSafeUnitName(bad)) << bad;
    EXPECT_EQ(systemctlShowArguments({"a.service", "b.service"}),
              (std::vector<std::string>{"--user", "show", "-p", "Id,ActiveState,MainPID,UnitFileState,LoadState", "--",
                                        "a.service", "b.service"}));
    auto states = parseSystemctlShow("Id=a.service\nActiveState=active\nMainPID=123\nUnitFileState=enabled\n\n"
                                     "MainPID=0\nId=b.service\nActiveState=inactive\nUnitFileState=disabled\n\n"
                                     "Id=c.service\nMainPID=x\n");
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states["a.service"], (SystemdUnitState{"a.service", "active", 123, "enabled"}));
    EXPECT_EQ(states["b.service"], (SystemdUnitState{"b.service", "inactive", 0, "disabled"}));
    EXPECT_EQ(states["c.service"].mainPid, 0);
}

// systemd's own specifiers are expanded in unit command lines; desktop-entry field codes are not
// systemd's and stay as written there.
TEST(SystemdUnits, ExpandsSpecifiersInCommandLines) {
    SystemdSpecifiers specifiers{
        "/home/u", "u", "1000", "/run/user/1000", "/home/u/.local/state", "/home/u/.cache", "/home/u/.config"};
    struct Case {
        const char* line;
        std::optional<std::vector<std::string>> words;
    };
    const Case cases[] = {
        {"%h/.local/bin/x --user %u", std::vector<std::string>{"/home/u/.local/bin/x", "--user", "u"}},
        {"/bin/x %U %t/sock %S %C %E",
         std::vector<std::string>{"/bin/x", "1000", "/run/user/1000/sock", "/home/u/.local/state", "/home/u/.cache",
                                  "/home/u/.config"}},
        {"/bin/x 100%% %n %N %p %i",
         std::vector<std::string>{"/bin/x", "100%", "sync@work.service", "sync@work", "sync", "work"}},
        {"/bin/x %f %U", std::vector<std::string>{"/bin/x", "%f", "1000"}},
        {"/bin/sh -c 'echo \"%h\" done'", std::vector<std::string>{"/bin/sh", "-c", "echo \"/home/u\" done"}},
        {"/bin/x a\\ b \"c d\"", std::vector<std::string>{"/bin/x", "a b", "c d"}},
        {"/bin/x 'open", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitSystemdCommand(c.line, specifiers, "sync@work.service"), c.words) << c.line;

    auto unit = parseSystemdUnit("[Service]\nExecStart=-%h/.local/bin/miner --pool x\n", specifiers, "m.service");
    EXPECT_EQ(unit.execStart, (std::vector<std::string>{"/home/u/.local/bin/miner", "--pool", "x"}));
    EXPECT_EQ(splitExec("%h/x %f"), (std::vector<std::string>{"/x"})) << "desktop entries: field codes dropped";
}
