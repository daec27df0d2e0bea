/*
 * Checks which browser profiles BrowserLocator reports for folder trees built in a temporary
 * directory. Each test writes a small home, wraps it in a macOS-like or Linux-like environment,
 * and asks for one browser at a time. The access probe is shared with the locator, so a path added
 * to its denied set changes the next answer. The answers tell three situations apart: no browser
 * folder, a folder that may not be read, and a list of profiles.
 */
#include "DaziruPrivacy/BrowserLocator.h"
#include "PrivacyFixtures.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::privacy;
using namespace daziru::privacy::test;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// An absent result and a result without profiles both come out as an empty list, so tests that
// must tell them apart check the optional or the status as well.
std::vector<std::string> ids(const std::optional<LocatedProfiles>& located) {
    std::vector<std::string> result;
    if (located) {
        for (const auto& profile : located->profiles) result.push_back(profile.profileID);
    }
    return result;
}

} // namespace

TEST(BrowserLocator, ChromiumProfilesFromLocalStateAndFolders) {
    TempDir tmp;
    PrivacyEnvironment environment = fixtureEnvironment(tmp);
    DenyingAccessProbe access;
    BrowserLocator locator(environment, access);
    EXPECT_EQ(locator.profiles(Browser::chrome), std::nullopt) << "no Chrome folder";

    std::string root = environment.applicationSupport() + "/Google/Chrome";
    // Profile 9 is named here but gets no folder, so it must not be listed: the bookkeeping file
    // alone does not make a profile.
    tmp.writeFile(
        "home/Library/Application Support/Google/Chrome/Local State",
        R"({"profile":{"info_cache":{"Default":{"name":"Personal"},"Profile 3":{"name":"Work"},"Profile 9":{"name":"Gone"}}}})");
    tmp.makeDir("home/Library/Application Support/Google/Chrome/Default");
    // Profile 1 is missing from Local State and is found through its Preferences file. That is why
    // it is expected below without a display name.
    tmp.writeFile("home/Library/Application Support/Google/Chrome/Profile 1/Preferences", "{}");
    tmp.makeDir("home/Library/Application Support/Google/Chrome/Profile 2"); // no Preferences, not listed
    tmp.makeDir("home/Library/Application Support/Google/Chrome/Profile 3");
    // Has a Preferences file just like Profile 1, yet is left out of the expected list, so the
    // folder rule needs this exception by name.
    tmp.writeFile("home/Library/Application Support/Google/Chrome/System Profile/Preferences", "{}");
    auto located = locator.profiles(Browser::chrome);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->status, ScanStatus::ok);
    EXPECT_EQ(ids(located), (std::vector<std::string>{"Default", "Profile 1", "Profile 3"}));
    EXPECT_EQ(located->profiles[0].displayName, "Personal");
    EXPECT_EQ(located->profiles[1].displayName, std::nullopt);
    // The cache path is derived from the profile's folder name; nothing in this test creates that
    // folder.
    EXPECT_EQ(located->profiles[2].cacheDirectory, environment.caches() + "/Google/Chrome/Profile 3");

    // The same locator is asked again, so it has to consult the probe on every call. A denied root
    // gives a status with an empty list, not the nullopt of a missing folder.
    access.denied.insert(root);
    located = locator.profiles(Browser::chrome);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->status, ScanStatus::needsFullDiskAccess);
    EXPECT_TRUE(located->profiles.empty());

    tmp.writeFile("home/Library/Application Support/BraveSoftware/Brave-Browser/Cookies", "");
    located = locator.profiles(Browser::brave);
    ASSERT_EQ(ids(located), std::vector<std::string>{"Default"}) << "a data folder without profile folders";
    EXPECT_EQ(located->profiles[0].directory, environment.applicationSupport() + "/BraveSoftware/Brave-Browser");
}

TEST(BrowserLocator, HostileLocalStateKeysNeverBecomeProfiles) {
    TempDir tmp;
    PrivacyEnvironment environment = linuxEnvironment(tmp);
    // From home/.config/chromium the key "../../Documents" leads exactly here. The folder exists
    // so that a mere existence check would accept the key; a/b is created below for the same
    // reason.
    tmp.makeDir("home/Documents");
    tmp.makeDir("home/.config/chromium/Default");
    tmp.writeFile("home/.config/chromium/Local State",
                  R"({"profile":{"info_cache":{"../../Documents":{},"..":{},".":{},"a/b":{},"":{},"Default":{}}}})");
    tmp.makeDir("home/.config/chromium/a/b");
    DenyingAccessProbe access;
    auto located = BrowserLocator(environment, access).profiles(Browser::chromium);
    ASSERT_TRUE(located);
    ASSERT_EQ(ids(located), std::vector<std::string>{"Default"});
    EXPECT_EQ(located->profiles[0].directory, (tmp / "home/.config/chromium/Default").string());
    EXPECT_EQ(located->profiles[0].cacheDirectory, (tmp / "home/.cache/chromium/Default").string());

    // A named pipe in place of the bookkeeping file is not read (it would block the scan).
    fs::remove(tmp / "home/.config/chromium/Local State");
    // Opening a pipe for reading waits for a writer. The Preferences file written next lets the
    // folder search find Default without the bookkeeping file.
    ASSERT_EQ(::mkfifo((tmp / "home/.config/chromium/Local State").c_str(), 0600), 0);
    tmp.writeFile("home/.config/chromium/Default/Preferences", "{}");
    EXPECT_EQ(ids(BrowserLocator(environment, access).profiles(Browser::chromium)),
              std::vector<std::string>{"Default"});
}

TEST(BrowserLocator, FirefoxProfilesFromProfilesIni) {
    TempDir tmp;
    PrivacyEnvironment environment = fixtureEnvironment(tmp);
    std::string base = environment.applicationSupport() + "/Firefox";
    tmp.makeDir("home/Library/Application Support/Firefox/Profiles/a.default");
    tmp.makeDir("home/Library/Application Support/Firefox/Profiles/b.dev");
    tmp.makeDir("elsewhere/abs");
    tmp.makeDir("home/Documents");
    // Six sections yield three profiles. Profile0 has no IsRelative and counts as relative,
    // Profile2 spells the same folder as Profile0 in another way, Profile4 climbs from the Firefox
    // folder to home/Documents, and Profile5 is the Firefox folder itself.
    tmp.writeFile("home/Library/Application Support/Firefox/profiles.ini",
                  "[General]\nStartWithLastProfile=1\n\n[Profile1]\nName=dev\nIsRelative=1\nPath=Profiles/b.dev\n"
                  "[Profile0]\nName=default\nPath=Profiles/a.default\n"
                  "[Profile2]\nPath=Profiles/./a.default\n"
                  "[Profile3]\nIsRelative=0\nPath=" +
                      (tmp / "elsewhere/abs").string() +
                      "\n"
                      "[Profile4]\nPath=../../../Documents\n[Profile5]\nPath=.\n");
    DenyingAccessProbe access;
    auto located = BrowserLocator(environment, access).profiles(Browser::firefox);
    ASSERT_TRUE(located);
    // Sorted by profile ID, not by section number or file order: "a.default" precedes "abs"
    // because a dot sorts before a letter.
    EXPECT_EQ(ids(located), (std::vector<std::string>{"a.default", "abs", "b.dev"}));
    // The name comes from Profile0; the nameless duplicate in Profile2 must not replace it.
    EXPECT_EQ(located->profiles[0].displayName, "default");
    EXPECT_EQ(located->profiles[0].cacheDirectory, environment.caches() + "/Firefox/Profiles/a.default");
    EXPECT_EQ(located->profiles[1].cacheDirectory, std::nullopt) << "an absolute profile has no cache folder";
    EXPECT_EQ(located->profiles[2].directory, base + "/Profiles/b.dev");
}

TEST(BrowserLocator, FirefoxWithoutProfilesIniAndInTheLinuxPlaces) {
    TempDir tmp;
    PrivacyEnvironment fixture = fixtureEnvironment(tmp);
    // With no profiles.ini, the subfolders of Profiles are taken as the profiles.
    tmp.makeDir("home/Library/Application Support/Firefox/Profiles/x.default");
    DenyingAccessProbe access;
    auto located = BrowserLocator(fixture, access).profiles(Browser::firefox);
    ASSERT_EQ(ids(located), std::vector<std::string>{"x.default"});
    EXPECT_EQ(located->profiles[0].cacheDirectory, fixture.caches() + "/Firefox/Profiles/x.default");

    // Both environments share one temporary home; the Linux one looks in other folders, so the
    // profile created above does not show up in its answer.
    PrivacyEnvironment linux = linuxEnvironment(tmp);
    tmp.writeFile("home/.mozilla/firefox/profiles.ini",
                  "[Profile0]\nName=default-release\nIsRelative=1\nPath=k3.default-release\n");
    tmp.makeDir("home/.mozilla/firefox/k3.default-release");
    located = BrowserLocator(linux, access).profiles(Browser::firefox);
    ASSERT_EQ(ids(located), std::vector<std::string>{"k3.default-release"});
    EXPECT_EQ(located->profiles[0].cacheDirectory, (tmp / "home/.cache/mozilla/firefox/k3.default-release").string());
    EXPECT_EQ(BrowserLocator(linux, access).profiles(Browser::safari), std::nullopt) << "no Safari on Linux";
}

TEST(BrowserLocator, SafariNeedsEitherPlace) {
    TempDir tmp;
    PrivacyEnvironment environment = fixtureEnvironment(tmp);
    DenyingAccessProbe access;
    BrowserLocator locator(environment, access);
    EXPECT_EQ(locator.profiles(Browser::safari), std::nullopt);
    tmp.makeDir("home/Library/Safari");
    // Only one of the two places is denied. Unlike Chrome with a denied root, Safari keeps its
    // single profile and reports the missing access through the status.
    access.denied.insert(locator.safariPaths().container);
    auto located = locator.profiles(Browser::safari);
    ASSERT_EQ(ids(located), std::vector<std::string>{"default"});
    EXPECT_EQ(located->status, ScanStatus::needsFullDiskAccess);
}

TEST(BrowserLocator, IniSections) {
    // CRLF, LF, a lone CR and U+2028 each end a line. The key before the first section, the
    // semicolon line and the line without an equals sign are dropped, while "#x" is an ordinary
    // key. Keys and values are trimmed, but the section name keeps its spaces.
    auto sections = BrowserLocator::iniSections(
        "orphan=1\r\n[ Profile0 ]\n  Path = a b  \n;Path=c\n#x=y\r[Profile1]\u2028Name=n\nnoequals\n");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, " Profile0 ");
    EXPECT_EQ(sections[0].values, (std::map<std::string, std::string>{{"Path", "a b"}, {"#x", "y"}}));
    EXPECT_EQ(sections[1].values, (std::map<std::string, std::string>{{"Name", "n"}}));
}
