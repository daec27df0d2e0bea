#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::test::FixtureHome;
using vuzavo::test::LiveHome;
namespace fs = std::filesystem;

namespace {

// The answer as seen by an unprivileged user (root lists every folder, so a permission case
// means nothing as root): 1 granted, 0 missing, anything else a failure of the child. A missing
// access names the folder the user would fix, and a granted one names none (else 4).
int isGrantedAsNobody(const fs::path& home) {
    // Let nobody reach the home folder itself.
    fs::permissions(home, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const bool granted = FullDiskAccess::isGranted();
        const std::string folder = FullDiskAccess::unreadableFolder();
        if (granted != folder.empty()) ::_exit(4);
        ::_exit(granted ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(FullDiskAccess, TestHookDecidesBeforeAnythingElse) {
    struct Case {
        const char* value;
        bool granted;
    };
    for (Case c : {Case{"missing", false}, Case{"Missing", true}, Case{"", true}, Case{"granted", true}}) {
        FixtureHome home(std::map<std::string, std::string>{{"DAZIRU_TEST_FDA", c.value}});
        EXPECT_EQ(FullDiskAccess::isGranted(), c.granted) << c.value;
    }
}

TEST(FullDiskAccess, FixtureModeIsGrantedWithoutProbing) {
    // The real home's first probe folder cannot be listed, yet the fixture answers yes.
    LiveHome real;
    fs::permissions(real.makeDir("Library/Safari"), fs::perms::none);
    FixtureHome fixture(std::map<std::string, std::string>{{"HOME", real.str()}});
    EXPECT_TRUE(FullDiskAccess::isGranted());
}

TEST(FullDiskAccess, TheFirstExistingProbeFolderDecides) {
    {
        LiveHome home; // no probe folder at all: nothing to ask, granted
        EXPECT_TRUE(FullDiskAccess::isGranted());
        EXPECT_EQ(isGrantedAsNobody(home.path()), 1);
    }
    {
        LiveHome home;
        home.makeDir("Library/Mail");
        fs::permissions(home.makeDir(".Trash"), fs::perms::none); // never reached
        fs::permissions(home.path() / "Library", fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        fs::permissions(home.path() / "Library/Mail", fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        EXPECT_EQ(isGrantedAsNobody(home.path()), 1);
    }
    {
        LiveHome home;
        fs::permissions(home.makeDir("Library/Safari"), fs::perms::none);
        home.makeDir("Library/Mail");
        fs::permissions(home.path() / "Library", fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        fs::permissions(home.path() / "Library/Mail", fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        EXPECT_EQ(isGrantedAsNobody(home.path()), 0);
    }
    {
        // A probe that is a link to a folder is followed.
        LiveHome home;
        fs::permissions(home.makeDir("elsewhere"), fs::perms::none);
        fs::create_directory_symlink(home.path() / "elsewhere", home.path() / ".Trash");
        EXPECT_EQ(isGrantedAsNobody(home.path()), 0);
    }
}

TEST(FullDiskAccess, OpeningTheSettingsLogsWhatItWouldOpen) {
    daziru::platform::LogCapture log;
    FullDiskAccess::openSettings();
    auto lines = log.linesStartingWith("access: would open ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Privacy_AllFiles"), std::string::npos);
}
