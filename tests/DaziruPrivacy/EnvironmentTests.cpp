/*
 * Checks how the privacy engine sees the machine: path mapping, live folders, access states,
 * running browsers, file statistics and tool runs. Pure helpers get plain strings, while the disk
 * cases build their own tree in a TempDir. Access checks under another user and lock checks run in
 * a child process, which reports an empty string for success or a message that the parent
 * compares. Lock and access fixtures must be in place before the child starts.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Support.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace daziru::privacy;
using daziru::test::TempDir;
namespace fs = std::filesystem;

TEST(PrivacyEnvironment, LogicalURLMapsFixtureRootsAndLeavesTheLiveCaseAlone) {
    // The home ends in a slash and the system root lies inside the home, so a path below the
    // system root matches both prefixes.
    PrivacyEnvironment fixture{"/r/h/", "/r/h/.daziru-fixture/system", "/tmp", "/s", 501, std::nullopt};
    // The system root has to win over the home: the first path would otherwise become
    // /Users/h/.daziru-fixture/system/... instead of /Library/... The last input is tidied before
    // it is mapped: /r/h/./a/../b// becomes /r/h/b and then /Users/h/b.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/r/h/.daziru-fixture/system/Library/LaunchAgents/x.plist", "/Library/LaunchAgents/x.plist"},
        {"/r/h/x", "/Users/h/x"},
        {"/r/h/Library/LaunchAgents/y.plist", "/Users/h/Library/LaunchAgents/y.plist"},
        {"/r/h", "/r/h"}, // equal to the home: unchanged
        {"/elsewhere/x", "/elsewhere/x"},
        {"/r/h/./a/../b//", "/Users/h/b"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixture.logicalURL(c.in), c.out) << c.in;

    PrivacyEnvironment live = fixture;
    // A system root of "/" marks the live case, where the path comes back untouched, even with its
    // "./" and closing slash.
    live.systemRoot = "/";
    EXPECT_EQ(live.logicalURL("/r/h/./x/"), "/r/h/./x/");
}

TEST(PrivacyEnvironment, LiveEnvironmentUsesTheXdgFoldersAndAPrivateScratchFolder) {
    // Has to be in place before live() is called, since the folders are worked out from these
    // variables.
    daziru::platform::EnvironmentOverride variables{{{"HOME", "/home/ann"},
                                                     {"XDG_CACHE_HOME", "/var/cache/ann"},
                                                     {"XDG_CONFIG_HOME", "relative"},
                                                     {"TMPDIR", "/tmp/ann/"}}};
    PrivacyEnvironment live = PrivacyEnvironment::live();
    EXPECT_EQ(live.home, "/home/ann");
    EXPECT_EQ(live.systemRoot, "/");
    // The closing slash of TMPDIR is dropped.
    EXPECT_EQ(live.userTemporaryDirectory, "/tmp/ann");
    EXPECT_EQ(live.scratchDirectory, "/var/cache/ann/VuzavoVuzeraz/DaziruPrivacy");
    ASSERT_TRUE(live.linuxPlaces);
    EXPECT_EQ(live.linuxPlaces->configHome, "/home/ann/.config") << "a relative XDG value is ignored";
    // No XDG_DATA_HOME is given above, so the default below the home applies.
    EXPECT_EQ(live.linuxPlaces->dataHome, "/home/ann/.local/share");
    EXPECT_EQ(live.userID, ::getuid());
}

TEST(LiveAccessProbe, TellsReadableDeniedAndMissingApart) {
    TempDir tmp;
    // Mode 0755: the child running as another user must be able to pass through this folder, or it
    // would fail here and not at the entries under test.
    fs::permissions(tmp.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    tmp.makeDir("empty");
    tmp.makeDir("closed");
    tmp.writeFile("closed/inside", "x");
    // Closed only after the file inside was written. Modes 0700 here and 0400 below leave other
    // users no rights at all.
    fs::permissions(tmp / "closed", fs::perms::owner_all);
    tmp.writeFile("secret", "x");
    fs::permissions(tmp / "secret", fs::perms::owner_read);
    fs::create_symlink(tmp / "gone", tmp / "dangling");
    LiveAccessProbe probe;
    EXPECT_EQ(probe.access((tmp / "empty").string()), AccessState::readable);
    EXPECT_EQ(probe.access((tmp / "missing").string()), AccessState::missing);
    // A dangling link is an entry that exists, so it is not reported as missing.
    EXPECT_EQ(probe.access((tmp / "dangling").string()), AccessState::denied)
        << "attributes read, target cannot be opened";
    // Root passes file modes, so the denied cases need an ordinary user. Changing the user affects
    // the whole process, hence the child.
    std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        if (probe.access((tmp / "closed").string()) != AccessState::denied) return "folder not denied";
        if (probe.access((tmp / "secret").string()) != AccessState::denied) return "file not denied";
        if (probe.access((tmp / "empty").string()) != AccessState::readable) return "empty folder not readable";
        return {};
    });
    EXPECT_EQ(failure, "");
}

TEST(LiveRunningApplicationProbe, MapsExecutablesAndProfileLocks) {
    // Linux adds " (deleted)" to the path of a running program whose file was replaced, for
    // instance by an update. Chrome and its beta share the file name chrome and differ only by
    // folder, and chrome-helper shows that a matching start of the name is not enough.
    struct Case {
        std::string path;
        std::optional<std::string> identifier;
    } cases[] = {
        {"/usr/lib/firefox-esr/firefox-esr", "org.mozilla.firefox"},
        {"/usr/lib/firefox/firefox (deleted)", "org.mozilla.firefox"},
        {"/opt/google/chrome/chrome", "com.google.Chrome"},
        {"/opt/google/chrome-beta/chrome", "com.google.Chrome.beta"},
        {"/usr/lib/chromium/chromium", "org.chromium.Chromium"},
        {"/opt/brave.com/brave/brave", "com.brave.Browser"},
        {"/opt/microsoft/msedge/msedge", "com.microsoft.edgemac"},
        {"/opt/vivaldi/vivaldi-bin", "com.vivaldi.Vivaldi"},
        {"/usr/lib/x86_64-linux-gnu/opera/opera", "com.operasoftware.Opera"},
        {"/usr/bin/bash", std::nullopt},
        {"/usr/bin/chrome-helper", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveRunningApplicationProbe::bundleIdentifierOfExecutable(c.path), c.identifier) << c.path;

    // The test's own process ID is certain to belong to a live process.
    std::string self = std::to_string(::getpid());
    EXPECT_TRUE(LiveRunningApplicationProbe::chromiumLockIsLive("host-" + self, "host"));
    // A host name may contain hyphens, so the split belongs at the last one: my-host-123 is host
    // my-host and process 123.
    EXPECT_TRUE(LiveRunningApplicationProbe::chromiumLockIsLive("my-host-" + self, "my-host"));
    EXPECT_FALSE(LiveRunningApplicationProbe::chromiumLockIsLive("other-" + self, "host")) << "another machine's lock";
    // The number lies above the highest process ID Linux hands out.
    EXPECT_FALSE(LiveRunningApplicationProbe::chromiumLockIsLive("host-999999999", "host")) << "no such process";
    EXPECT_FALSE(LiveRunningApplicationProbe::chromiumLockIsLive("", "host"));
    EXPECT_TRUE(LiveRunningApplicationProbe::firefoxLockIsLive("127.0.1.1:+" + self));
    // The part after ":+" has to be a number, and a bare process ID without that mark is not
    // accepted either.
    EXPECT_FALSE(LiveRunningApplicationProbe::firefoxLockIsLive("127.0.1.1:+x"));
    EXPECT_FALSE(LiveRunningApplicationProbe::firefoxLockIsLive(self));
}

TEST(LiveRunningApplicationProbe, AHeldChromiumLockCountsAsRunning) {
    TempDir tmp;
    PrivacyEnvironment environment;
    environment.home = tmp.str();
    environment.linuxPlaces = LinuxPlaces{(tmp / "config").string(), (tmp / "cache").string(), (tmp / "data").string()};
    char host[256] = {};
    // One byte is held back because gethostname need not terminate a name it cuts short; the
    // zeroed array then still ends in a zero.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    tmp.makeDir("config/chromium");
    // Chromium keeps its lock in the text of the link, as host-pid. The target is no real file, so
    // the probe has to read the link and not follow it.
    fs::create_symlink(std::string(host) + "-" + std::to_string(::getpid()), tmp / "config/chromium/SingletonLock");
    auto running = LiveRunningApplicationProbe(environment).runningBundleIdentifiers();
    EXPECT_TRUE(running.count("org.chromium.Chromium"));
    EXPECT_FALSE(running.count("com.google.Chrome"));
}

TEST(LiveRunningApplicationProbe, AFirefoxProfileWhoseParentLockIsHeldCountsAsRunning) {
    TempDir tmp;
    std::string profile = tmp.makeDir("home/.mozilla/firefox/p.default").string();
    EXPECT_FALSE(LiveRunningApplicationProbe::firefoxParentLockIsHeld(profile)) << "no lock file";
    auto lockFile = tmp.writeFile("home/.mozilla/firefox/p.default/.parentlock");
    // The file alone proves nothing, as it can outlast the browser; only a lock held on it counts.
    EXPECT_FALSE(LiveRunningApplicationProbe::firefoxParentLockIsHeld(profile));
    int fd = ::open(lockFile.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Start and length stay zero, which for fcntl means the whole file.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    // Another process sees the lock (a process never conflicts with its own locks).
    std::string seen = daziru::test::runInChild([&]() -> std::string {
        return LiveRunningApplicationProbe::firefoxParentLockIsHeld(profile) ? "" : "lock not seen";
    });
    ::close(fd);
    EXPECT_EQ(seen, "");

    // The path is relative to the folder that holds profiles.ini, so it names the p.default
    // profile made above.
    tmp.writeFile("home/.mozilla/firefox/profiles.ini", "[Profile0]\nPath=p.default\n");
    // Closing the descriptor gave up the first lock, so the file is opened and locked afresh. It
    // must stay open until the child has looked.
    ASSERT_GE(fd = ::open(lockFile.c_str(), O_RDWR), 0);
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    PrivacyEnvironment environment;
    environment.home = (tmp / "home").string();
    environment.linuxPlaces = LinuxPlaces{(tmp / "home/.config").string(), (tmp / "home/.cache").string(),
                                          (tmp / "home/.local/share").string()};
    seen = daziru::test::runInChild([&]() -> std::string {
        return LiveRunningApplicationProbe(environment).runningBundleIdentifiers().count("org.mozilla.firefox")
                   ? ""
                   : "not running";
    });
    ::close(fd);
    EXPECT_EQ(seen, "");
}

TEST(FileUtilities, StatsChildrenAndExistence) {
    TempDir tmp;
    tmp.writeFile("tree/.hidden", std::string(10000, 'x'));
    tmp.writeFile("tree/sub/file", "abc");
    tmp.makeDir("tree/emptysub/deeper");
    tmp.makeDir("onlyfolders/a/b");
    fs::create_symlink(tmp / "tree", tmp / "link");
    fs::create_symlink(tmp / "gone", tmp / "dangling");

    FolderStats tree = FileUtilities::stats((tmp / "tree").string());
    // The two are .hidden and sub/file; folders add nothing to the count.
    EXPECT_EQ(tree.fileCount, 2) << "hidden files count";
    EXPECT_GE(tree.bytes, 10000);
    FolderStats file = FileUtilities::stats((tmp / "tree/sub/file").string());
    EXPECT_EQ(file.fileCount, 1);
    EXPECT_GT(file.bytes, 0);
    // The link leads to the tree measured above, so following it would give 2 files and not empty
    // stats.
    EXPECT_EQ(FileUtilities::stats((tmp / "link").string()), FolderStats{}) << "links are never followed";
    EXPECT_EQ(FileUtilities::stats((tmp / "onlyfolders").string()), FolderStats{});
    EXPECT_EQ(FileUtilities::stats((tmp / "missing").string()), FolderStats{});

    tmp.writeFile("list/a");
    tmp.writeFile("list/B");
    tmp.writeFile("list/.DS_Store");
    // Capitals sort before small letters here, and .DS_Store is left out although stats counts
    // hidden files.
    EXPECT_EQ(FileUtilities::children((tmp / "list").string()),
              (std::vector<std::string>{(tmp / "list/B").string(), (tmp / "list/a").string()}));
    EXPECT_TRUE(FileUtilities::children((tmp / "missing").string()).empty());

    // Asks about the link itself; its missing target does not matter.
    EXPECT_TRUE(FileUtilities::exists((tmp / "dangling").string()));
    EXPECT_FALSE(FileUtilities::exists((tmp / "missing").string()));
}

TEST(FileUtilities, LineCount) {
    TempDir tmp;
    // A last line without a newline still counts, so "one\ntwo" and "one\ntwo\n" both give 2. The
    // long inputs reach 65536 bytes and beyond; in the last one the newline comes right after
    // 65536 letters, which would expose a miscount where a reader of that block size starts its
    // next block.
    struct Case {
        std::string contents;
        int lines;
    } cases[] = {
        {"", 0},
        {"one\ntwo", 2},
        {"one\ntwo\n", 2},
        {"\n", 1},
        {"x", 1},
        {std::string(65536, '\n'), 65536},
        {std::string(65536, 'a') + "\nb", 2},
    };
    for (const Case& c : cases) {
        auto path = tmp.writeFile("history", c.contents);
        // Prints the length, since the contents can run to 64 KiB.
        EXPECT_EQ(FileUtilities::lineCount(path.string()), c.lines) << c.contents.size();
    }
    // An unreadable count is nullopt, while an empty file is a true 0.
    EXPECT_EQ(FileUtilities::lineCount((tmp / "missing").string()), std::nullopt);
}

TEST(SystemCommandRunner, ReportsStatusOutputAndToolsThatGaveNoResult) {
    SystemCommandRunner runner;
    EXPECT_EQ(runner.run("/nonexistent/tool", {}), std::nullopt);
    // A non-zero exit is still a result. The text sent to standard error does not show up in the
    // output.
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "echo err >&2; exit 3"}), (CommandResult{3, ""}));
    // Octal 377 is the byte 0xFF, which is not valid UTF-8 and comes back as the replacement
    // character EF BF BD. The literal is split because the b would otherwise be read as another
    // hex digit.
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "printf 'a\\377b'"}), (CommandResult{0, "a\xEF\xBF\xBD"
                                                                                   "b"}));
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "kill -9 $$"}), std::nullopt) << "ended by a signal: no result";
}
