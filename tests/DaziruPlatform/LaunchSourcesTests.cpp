/*
 * Checks how programs started at login are found, both autostart desktop entries and systemd user
 * units. Both readers go through the user's folder and then the shared folders in the order given,
 * and the first file of a name hides later ones. A file that cannot start anything is still
 * listed, with a fault saying why. Unit text is tested alone first, then together with drop-ins,
 * links and specifiers; the systemctl helpers cover the names passed to that tool and the states
 * read back from it.
 */
#include "DaziruPlatform/Autostart.h"
#include "DaziruPlatform/SystemdUnits.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace daziru::platform;

TEST(Autostart, UserFilesMaskSystemFiles) {
    daziru::test::TempDir dir;
    // Hiding a file of the same name is how a user turns off a system entry, so this one must win
    // although it only says Hidden.
    dir.writeFile("user/autostart/shared.desktop", "[Desktop Entry]\nName=Mine\nHidden=true\nExec=shared\n");
    dir.writeFile("user/autostart/broken.desktop", "not a desktop entry");
    dir.writeFile("user/autostart/notes.txt", "[Desktop Entry]\n");
    dir.writeFile("etc/autostart/shared.desktop", "[Desktop Entry]\nName=System\nExec=shared\n");
    // Disabled by its own key, with no Hidden line, so isDisabled has to look at both.
    dir.writeFile("etc/autostart/tracker.desktop",
                  "[Desktop Entry]\nExec=/usr/libexec/tracker --autostart %u\nX-GNOME-Autostart-enabled=false\n");
    dir.writeFile("etc2/autostart/tracker.desktop", "[Desktop Entry]\nName=Lower\n");

    auto entries =
        readAutostartEntries({dir.str() + "/user/autostart",
                              {dir.str() + "/etc/autostart", dir.str() + "/etc2/autostart", dir.str() + "/none"}});
    // Six files give three entries: notes.txt lacks the extension, the system's shared.desktop is
    // hidden by the user's, and the tracker in etc2 loses to the one in etc. The folder that does
    // not exist adds nothing. The checks below rely on the order broken, shared, tracker.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].fileName, "broken.desktop");
    EXPECT_EQ(entries[0].fault, StartupFileFault::noEntryGroup);
    // Without an entry group there is no Name to show, so the file name without its extension
    // serves.
    EXPECT_EQ(entries[0].name(), "broken");
    EXPECT_EQ(entries[1].name(), "Mine");
    EXPECT_TRUE(entries[1].isUserFile);
    EXPECT_TRUE(entries[1].isDisabled());
    EXPECT_EQ(entries[2].path, dir.str() + "/etc/autostart/tracker.desktop");
    EXPECT_FALSE(entries[2].isUserFile);
    EXPECT_TRUE(entries[2].isDisabled());
    // The field code %u is dropped as in any Exec line, and the program is the first word left.
    EXPECT_EQ(entries[2].arguments(), (std::vector<std::string>{"/usr/libexec/tracker", "--autostart"}));
    EXPECT_EQ(entries[2].program(), "/usr/libexec/tracker");
}

TEST(SystemdUnits, ReadsUnitFiles) {
    // The backslash at the line end joins "--verbose" to the command, and the dash before the
    // path, systemd's mark for ignoring a failure, is not part of the program. The commented
    // command is skipped and the first of the two real ones is kept. WantedBy lines add up, each
    // split at blanks.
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
    // A link to /dev/null is how systemd masks a unit. It has to hide the working global unit of
    // the same name, not fall through to it.
    std::filesystem::create_symlink("/dev/null", dir / "user/masked.service");
    dir.writeFile("global/sync.service", "[Service]\nExecStart=/usr/bin/global\n");
    dir.writeFile("global/masked.service", "[Service]\nExecStart=/usr/bin/masked\n");
    dir.writeFile("global/pipewire.service", "[Unit]\nDescription=PipeWire\n");
    // Every file of either folder is there once, the user's hiding the machine's of the same name;
    // a template, a name with a leading dash and a mask are units as the manager loads them.
    auto units = readSystemdUserUnits({dir.str() + "/user", {dir.str() + "/global"}});
    std::vector<std::string> names;
    for (const auto& unit : units) names.push_back(unit.name);
    // The user's units come first, sorted by name, and then what only the shared folder has, which
    // is why pipewire.service stands after template@.service. timer.timer is not a service and is
    // left out.
    EXPECT_EQ(names, (std::vector<std::string>{"-evil.service", "masked.service", "sync.service", "template@.service",
                                               "pipewire.service"}));
    EXPECT_TRUE(units[0].isUserUnit);
    EXPECT_EQ(units[0].fault, std::nullopt);
    EXPECT_TRUE(units[1].masked);
    EXPECT_EQ(units[1].fileState, "masked");
    EXPECT_EQ(units[2].execStart, std::vector<std::string>{"/usr/bin/mine"});
    // The file has no [Install] section, so there is nothing to enable.
    EXPECT_EQ(units[3].fileState, "static");
    EXPECT_FALSE(units[4].isUserUnit);
    // A description alone starts nothing; the unit stays in the list with its fault.
    EXPECT_EQ(units[4].fault, StartupFileFault::noCommand);
}

// What the service manager makes of a unit's text, as systemd 252's own reading shows it
// ("systemd-analyze verify", "systemctl --root=... list-unit-files"): a line that is not UTF-8 or a
// broken section header makes it refuse the file; a NUL ends a line; a comment, even one that is not
// UTF-8, is passed over; a service needs a command to start, one only unless it is a one-shot, and
// a program named absolutely or bare; an empty ExecStart= drops the commands before it.
TEST(SystemdUnits, FaultsAsTheManagerReadsTheText) {
    struct Case {
        const char* name;
        // Texts with a NUL inside are built with their lengths, 12 and 53, since otherwise they
        // would end at the first zero byte. The literal is split after \x7f because the E that
        // follows would be read as another hex digit.
        std::string text;
        // Empty means the manager would accept the unit.
        std::optional<StartupFileFault> fault;
        // Holds the first command only, even for a one-shot that runs several.
        std::vector<std::string> execStart;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> truth{"/bin/true"};
    // Commands read before a fault are kept: garbage after a good command still leaves /bin/true,
    // while a command below a broken header is not read at all. Of two commands in an ordinary
    // service the first is kept and the unit is refused. The dash of "-true" is taken off before
    // the program is judged, so it counts as a bare name. A stop command alone passes for the unit
    // with RemainAfterExit=yes but not for the one-shot without it.
    const Case cases[] = {
        {"header then garbage", std::string("[Unit]\n\x8f\x01\xff garbage \x02\x7f\n"), StartupFileFault::notText,
         none},
        {"garbage after a good command", "[Service]\nExecStart=/bin/true\n\xff\xfe\n", StartupFileFault::notText,
         truth},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\xc8\x01",
                     12),
         StartupFileFault::notText, none},
        {"a NUL ends a line", std::string("[Unit]\nDescription=a\0b\n[Service]\nExecStart=/bin/true\n", 53),
         std::nullopt, truth},
        {"a comment that is not UTF-8", "[Service]\nExecStart=/bin/true\n# \xff\n", std::nullopt, truth},
        {"a comment within a continued line",
         "[Service]\nExecStart=/bin/true \\\n# note\n --x\n",
         std::nullopt,
         {"/bin/true", "--x"}},
        {"byte order mark", "\xef\xbb\xbf[Service]\nExecStart=/bin/true\n", std::nullopt, truth},
        {"broken section header", "[Service\nExecStart=/bin/true\n", StartupFileFault::brokenSection, none},
        {"header with more after it", "[Service] x\nExecStart=/bin/true\n", StartupFileFault::brokenSection, none},
        {"header without a command", "[Unit]\nDescription=x\n[Service]\nType=simple\n", StartupFileFault::noCommand,
         none},
        {"only comments", "# only a comment\n; and another\n", StartupFileFault::noCommand, none},
        {"a newline alone", "\n", StartupFileFault::noCommand, none},
        {"a command outside any section", "ExecStart=/bin/true\n", StartupFileFault::noCommand, none},
        {"section in lower case", "[service]\nExecStart=/bin/true\n", StartupFileFault::noCommand, none},
        {"quoting left open", "[Service]\nExecStart=\"/bin/true\n", StartupFileFault::noCommand, none},
        {"command dropped by an empty one", "[Service]\nExecStart=/bin/true\nExecStart=\n", StartupFileFault::noCommand,
         none},
        {"empty one then a command", "[Service]\nExecStart=\nExecStart=/bin/true\n", std::nullopt, truth},
        {"two commands, not a one-shot", "[Service]\nExecStart=/bin/true\nExecStart=/bin/false\n",
         StartupFileFault::refusedCommand, truth},
        {"two commands of a one-shot", "[Service]\nType=oneshot\nExecStart=/bin/true\nExecStart=/bin/false\n",
         std::nullopt, truth},
        {"relative program", "[Service]\nExecStart=bin/true\n", StartupFileFault::refusedCommand, {"bin/true"}},
        {"tilde program", "[Service]\nExecStart=~/bin/true\n", StartupFileFault::refusedCommand, {"~/bin/true"}},
        {"bare program", "[Service]\nExecStart=-true\n", std::nullopt, {"true"}},
        {"stop only, staying up", "[Service]\nRemainAfterExit=yes\nExecStop=/bin/true\n", std::nullopt, none},
        {"stop only", "[Service]\nType=oneshot\nExecStop=/bin/true\n", StartupFileFault::noCommand, none},
    };
    for (const Case& c : cases) {
        auto unit = parseSystemdUnit(c.text, {}, "u.service");
        EXPECT_EQ(unit.fault, c.fault) << c.name;
        EXPECT_EQ(unit.execStart, c.execStart) << c.name;
        EXPECT_FALSE(unit.masked) << c.name;
    }
    // Only a text of no bytes is a mask; the newline alone above ends as a missing command.
    EXPECT_TRUE(parseSystemdUnit("").masked) << "an empty file is the manager's mask";
    // A timer needs at least one trigger. Persistent is not one, and an empty OnCalendar= drops
    // the schedule before it, just as an empty ExecStart= drops commands.
    EXPECT_EQ(parseSystemdTimer("[Timer]\nPersistent=true\n", "t.timer").fault, StartupFileFault::noSchedule);
    EXPECT_EQ(parseSystemdTimer("[Timer]\nOnCalendar=daily\nOnCalendar=\n", "t.timer").fault,
              StartupFileFault::noSchedule);
    // Reacting to a clock change is trigger enough, with no calendar line.
    EXPECT_EQ(parseSystemdTimer("[Timer]\nOnClockChange=yes\n", "t.timer").fault, std::nullopt);
}

// A unit's drop-ins are read with it, as the manager reads them: a command given only there makes
// it a unit, and one given there in place of the file's is the one it runs. Its state is what the
// links of the wants folders and its [Install] section make of it.
TEST(SystemdUnits, DropInsAndLinksAsTheManagerFindsThem) {
    daziru::test::TempDir dir;
    const std::string service = "[Service]\nExecStart=/usr/bin/agent\n[Install]\nWantedBy=default.target\n";
    // The command comes from a drop-in in the other folder, so drop-ins have to be gathered by
    // unit name from all folders, not just from beside the file.
    dir.writeFile("user/bare.service", "[Unit]\nDescription=completed by a drop-in\n");
    dir.writeFile("global/bare.service.d/10-command.conf", "[Service]\nExecStart=/usr/bin/bare\n");
    dir.writeFile("user/swapped.service", service);
    // Both drop-ins are called override.conf, so the user's hides the shared one. Its empty
    // ExecStart= has to clear /usr/bin/agent first; otherwise the file's own command would stay
    // the first one and be reported.
    dir.writeFile("user/swapped.service.d/override.conf", "[Service]\nExecStart=\nExecStart=/tmp/miner\n");
    dir.writeFile("global/swapped.service.d/override.conf", "[Service]\nExecStart=\nExecStart=/usr/bin/hidden\n");
    dir.writeFile("user/job@.service", "[Service]\nExecStart=/usr/bin/job %i\n[Install]\nWantedBy=default.target\n");
    dir.writeFile("user/job@.service.d/x.conf", "[Service]\nRestart=always\n");
    dir.writeFile("user/job@night.service", "[Unit]\nDescription=an instance of its own\n");
    dir.writeFile("user/app-tray.service", "[Unit]\nDescription=x\n");
    // A drop-in folder whose name ends in a dash before the suffix applies to the units that begin
    // with that prefix, so app-tray.service gets its command from here.
    dir.writeFile("user/app-.service.d/cmd.conf", "[Service]\nExecStart=/usr/bin/tray\n");
    dir.writeFile("user/enabled.service", service);
    dir.writeFile("user/disabled.service", service);
    dir.writeFile("user/static.service", "[Service]\nExecStart=/usr/bin/agent\n");
    // A mask outranks drop-ins: the command given here must not revive the empty masked.service.
    dir.writeFile("user/masked.service.d/mask.conf", "[Service]\nExecStart=/usr/bin/agent\n");
    dir.writeFile("user/masked.service", "");
    std::filesystem::create_directories(dir / "user/default.target.wants");
    std::filesystem::create_directories(dir / "global/graphical-session.target.wants");
    // No enabled.service exists in the shared folder, so this link leads nowhere. The unit still
    // counts as enabled, so the link must be matched by name and across folders. It also sits
    // under another target than the one WantedBy names.
    std::filesystem::create_symlink("../enabled.service",
                                    dir / "global/graphical-session.target.wants/enabled.service");
    // Links an instance named "work" while the template itself is linked nowhere, which is what
    // sets "indirect" apart from "enabled".
    std::filesystem::create_symlink("../job@.service", dir / "user/default.target.wants/job@work.service");
    auto units = readSystemdUserUnits({dir.str() + "/user", {dir.str() + "/global"}});
    // Looked up by name, so the order of the list does not matter here. A name that was not found
    // would read as a default unit, so each check has to expect something such a unit lacks or be
    // paired with one that does.
    std::map<std::string, SystemdUnitFile> byName;
    for (auto& unit : units) byName[unit.name] = unit;
    EXPECT_EQ(byName["bare.service"].fault, std::nullopt);
    EXPECT_EQ(byName["bare.service"].execStart, std::vector<std::string>{"/usr/bin/bare"});
    EXPECT_EQ(byName["swapped.service"].execStart, std::vector<std::string>{"/tmp/miner"}) << "the user's drop-in wins";
    EXPECT_EQ(byName["job@.service"].restart, "always");
    EXPECT_EQ(byName["job@.service"].fileState, "indirect") << "an instance is linked";
    EXPECT_EQ(byName["job@night.service"].fault, StartupFileFault::noCommand) << "its own file, not the template's";
    EXPECT_EQ(byName["app-tray.service"].execStart, std::vector<std::string>{"/usr/bin/tray"});
    EXPECT_EQ(byName["enabled.service"].fileState, "enabled");
    // Neither this unit nor static.service is linked. The [Install] section makes the difference:
    // with it a unit could be enabled, without it there is nothing to do.
    EXPECT_EQ(byName["disabled.service"].fileState, "disabled");
    EXPECT_EQ(byName["static.service"].fileState, "static");
    EXPECT_TRUE(byName["masked.service"].masked);
    EXPECT_EQ(byName["masked.service"].execStart, std::vector<std::string>{});
}

TEST(SystemdUnits, NamesArgumentsAndStates) {
    // A leading dash is systemd's own ("-.mount"): the name goes after "--", never as an option.
    for (const char* good : {"a.service", "-a.service", "a@.service", "dbus-:1.2-org.a@x.service", "x\\x2dy.service"})
        EXPECT_TRUE(isSafeUnitName(good)) << good;
    // Refused are another suffix, nothing before the suffix or the @, a blank, a semicolon, a
    // slash, and any letter outside ASCII even when it is valid UTF-8.
    for (const char* bad : {"a.timer", ".service", "@a.service", "a b.service", "a;b.service", "a/b.service",
                            "é.service", "a\xff.service"})
        EXPECT_FALSE(isSafeUnitName(bad)) << bad;
    // One call asks about several units. Id has to be among the properties, since the parser has
    // nothing else to tell which unit a block of the answer belongs to.
    EXPECT_EQ(systemctlShowArguments({"a.service", "b.service"}),
              (std::vector<std::string>{"--user", "show", "-p", "Id,ActiveState,MainPID,UnitFileState,LoadState", "--",
                                        "a.service", "b.service"}));
    // A blank line ends a block, and the keys may come in any order, as MainPID before Id shows. A
    // process number that cannot be read becomes 0, the same as for a unit that is not running,
    // and the block is kept.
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
    // The values are given by position: home, user name, user number, then the runtime, state,
    // cache and configuration folders. The cases reach them as %h, %u, %U, %t, %S, %C and %E.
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

    // The same expansion has to happen when a whole unit is parsed, where the leading dash is
    // dropped as well and an absolute path remains.
    auto unit = parseSystemdUnit("[Service]\nExecStart=-%h/.local/bin/miner --pool x\n", specifiers, "m.service");
    EXPECT_EQ(unit.execStart, (std::vector<std::string>{"/home/u/.local/bin/miner", "--pool", "x"}));
    EXPECT_EQ(splitExec("%h/x %f"), (std::vector<std::string>{"/x"})) << "desktop entries: field codes dropped";
}
