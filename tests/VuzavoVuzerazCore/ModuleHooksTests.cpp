// Every module's launch hooks parsed in one place: what is not understood is warned about once,
// by name, and left out; names that nothing reads are found.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Frame/ModuleHooks.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// Builds launch hooks from a literal list of names and values. The map sorts by name, so the order
// in which a test writes its entries cannot reach the parser, and an order seen in the results
// comes from the code under test.
LaunchHooks hooksOf(std::map<std::string, std::string, std::less<>> variables) {
    LaunchHooks hooks;
    hooks.variables = std::move(variables);
    return hooks;
}

} // namespace

// Gives bad values to fourteen variables in one go, to show that a bad value stops neither the
// parsing of the other variables nor that of the good entries in its own list.
TEST(ModuleHooks, MalformedValuesAreWarnedOnceByNameAndLeftOut) {
    // The capture has to exist before parse() runs, because the warnings are written while
    // parsing.
    daziru::platform::LogCapture log;
    const LaunchHooks hooks = hooksOf({{"DAZIRU_PERFORMANCE_SECTION", "Health"},
                                       {"DAZIRU_PERFORMANCE_SELECT", "flushDNSCache,Bogus"},
                                       {"DAZIRU_PERFORMANCE_ACTION", "run,dance:x"},
                                       {"DAZIRU_PERFORMANCE_RESCANS", "many"},
                                       {"DAZIRU_PROTECTION_SELECT", "some"},
                                       {"DAZIRU_PROTECTION_TAB_DELAY", "61"},
                                       {"DAZIRU_PROTECTION_ACTION", "quit:Netscape"},
                                       {"DAZIRU_LENS_POINTER", "1, 2"},
                                       {"DAZIRU_LENS_ZOOM_SECONDS", "-1"},
                                       {"DAZIRU_DRIVES_FS", "zfs"},
                                       {"DAZIRU_CONTACTS_STATUS", "Denied"},
                                       {"DAZIRU_MENUBAR", "CPU"},
                                       {"DAZIRU_KEEP_IN_MENUBAR", "yes"},
                                       {"DAZIRU_CLUTTER_TAB", "nope"}});
    const ModuleHooks parsed = ModuleHooks::parse(hooks);
    // The comparison includes the order, which is the one in which parse() warns: contacts,
    // clutter and lens come before performance, although the names sort otherwise. For a list the
    // warning quotes just the bad entry, so flushDNSCache,Bogus is reported as Bogus.
    EXPECT_EQ(log.linesStartingWith("hooks: "),
              (std::vector<std::string>{
                  "hooks: ignored DAZIRU_CONTACTS_STATUS=Denied (not understood)",
                  "hooks: ignored DAZIRU_CLUTTER_TAB=nope (not understood)",
                  "hooks: ignored DAZIRU_LENS_ZOOM_SECONDS=-1 (not understood)",
                  "hooks: ignored DAZIRU_LENS_POINTER=1, 2 (not understood)",
                  "hooks: ignored DAZIRU_PERFORMANCE_SECTION=Health (not understood)",
                  "hooks: ignored DAZIRU_PERFORMANCE_SELECT=Bogus (not understood)",
                  "hooks: ignored DAZIRU_PERFORMANCE_RESCANS=many (not understood)",
                  "hooks: ignored DAZIRU_PERFORMANCE_ACTION=dance:x (not understood)",
                  "hooks: ignored DAZIRU_PROTECTION_TAB_DELAY=61 (not understood)",
                  "hooks: ignored DAZIRU_PROTECTION_SELECT=some (not understood)",
                  "hooks: ignored DAZIRU_PROTECTION_ACTION=quit:Netscape (not understood)",
                  "hooks: ignored DAZIRU_DRIVES_FS=zfs (not understood)",
                  "hooks: ignored DAZIRU_MENUBAR=CPU (not understood)",
                  "hooks: ignored DAZIRU_KEEP_IN_MENUBAR=yes (not understood)",
              }));
    // What was understood stays.
    EXPECT_FALSE(parsed.performance.section);
    // Of flushDNSCache,Bogus the first entry is kept and the second dropped, which leaves one.
    ASSERT_EQ(parsed.performance.select.size(), 1u);
    // A fatal check, because the next line reads element 0 and would run past the end of an empty
    // list.
    ASSERT_EQ(parsed.performance.actions.size(), 1u);
    EXPECT_EQ(parsed.performance.actions[0].verb, "run");
    EXPECT_EQ(parsed.performance.rescans, 0);
    // A refused value leaves the field at what it starts with: 61 is not cut down to some longest
    // delay, and the delay stays 0.5.
    EXPECT_DOUBLE_EQ(parsed.protection.tabDelay, 0.5);
    EXPECT_FALSE(parsed.protection.action);
    EXPECT_DOUBLE_EQ(parsed.lens.zoomSeconds, 0.6);
    EXPECT_EQ(parsed.drives.format, DriveFormatChoice::exfat);
    EXPECT_EQ(parsed.contacts.status, daziru::contacts::ContactsAuthorizationStatus::authorized);
    // Metric names are compared with their case, so CPU gives no metric at all and leaves the
    // choice to whoever reads the hooks.
    EXPECT_FALSE(parsed.monitor.metric);
    EXPECT_TRUE(parsed.monitor.logTitles); // set, whatever its value
    EXPECT_FALSE(parsed.monitor.keepInMenuBar);
}

TEST(ModuleHooks, WellFormedValuesAreTyped) {
    daziru::platform::LogCapture log;
    const ModuleHooks parsed = ModuleHooks::parse(hooksOf({{"DAZIRU_PERFORMANCE_SELECT", "all"},
                                                           {"DAZIRU_PERFORMANCE_ACTION", "::remove::com.example.x"},
                                                           {"DAZIRU_PERFORMANCE_RESCANS", "+2"},
                                                           {"DAZIRU_PROTECTION_TAB", "malware"},
                                                           {"DAZIRU_PROTECTION_SECTION", "traces"},
                                                           {"DAZIRU_LENS_CLICK", "3,4"},
                                                           {"DAZIRU_LENS_REPLAY", "0.3"},
                                                           {"DAZIRU_DRIVES_SELECT", "disk5s2"},
                                                           {"DAZIRU_CONTACTS_ISSUES", "all"},
                                                           {"DAZIRU_MENUBAR", "network"},
                                                           {"DAZIRU_THERMAL_DETAILS", "0"},
                                                           {"DAZIRU_TEST_RUNNING", "Xcode, Other"}}));
    // An empty log shows that every value above was understood in full, including the sign in +2
    // and the space in the last list.
    EXPECT_TRUE(log.linesStartingWith("hooks: ").empty());
    EXPECT_TRUE(parsed.performance.selectAll);
    // An action holds the text as given, then the verb, then the argument. ::remove::com.example.x
    // is thus kept whole and also split into remove and com.example.x.
    EXPECT_EQ(parsed.performance.actions,
              (std::vector<PerformanceHooks::Action>{{"::remove::com.example.x", "remove", "com.example.x"}}));
    EXPECT_EQ(parsed.performance.rescans, 2);
    EXPECT_EQ(parsed.protection.tab, ProtectionTab::malware);
    EXPECT_TRUE(parsed.protection.traces);
    EXPECT_EQ(parsed.lens.click, (LensPoint{3, 4}));
    EXPECT_EQ(parsed.lens.replay, 0.3);
    // Naming a disk is enough to make the drives scripted; no other drives variable is set here.
    EXPECT_TRUE(parsed.drives.scripted());
    EXPECT_TRUE(parsed.contacts.allIssues);
    EXPECT_EQ(parsed.monitor.metric, MenuBarMetric::network);
    EXPECT_EQ(parsed.monitor.thermalDetails, false);
    // The space after the comma is trimmed in this list. A point is stricter: in the test above,
    // the space in DAZIRU_LENS_POINTER=1, 2 makes the value malformed.
    EXPECT_EQ(parsed.cleanup.running, (std::vector<std::string>{"Xcode", "Other"}));
}

TEST(ModuleHooks, NamesThatNothingReadsAreWarnedAboutOnce) {
    daziru::platform::LogCapture log;
    // Names are judged here, not values. DAZIRU_FPS is known and passes although it is empty,
    // while DAZIRU_CLUTER_TAB is one letter short of the name that parse() reads.
    const LaunchHooks hooks =
        hooksOf({{"DAZIRU_HOME", "/tmp"}, {"DAZIRU_CLUTER_TAB", "large"}, {"DAZIRU_FPS", ""}, {"DAZIRU_X", "1"}});
    // The log check below comes after both calls and finds one line for each name, so asking for
    // the names must not log them as well.
    EXPECT_EQ(ModuleHooks::unknownNames(hooks), (std::vector<std::string>{"DAZIRU_CLUTER_TAB", "DAZIRU_X"}));
    ModuleHooks::warnUnknown(hooks);
    EXPECT_EQ(log.linesStartingWith("hooks: "),
              (std::vector<std::string>{"hooks: unknown DAZIRU_CLUTER_TAB (nothing reads it)",
                                        "hooks: unknown DAZIRU_X (nothing reads it)"}));
}
