/*
 * Plays a first and a later start of the application as two SingleInstance objects in one process
 * that claim the same folder. The later one reaches the first through a socket there, and its role
 * depends on whether the first's event loop answers in time. A folder that others can write to
 * gets no socket, and its claimant runs as first. The last test needs no folder: it decides from
 * environment variable names alone whether a run skips the check.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Frame/SingleInstance.h"
#include "tests/Support/TempDir.h"

#include <QCoreApplication>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>
#include <gtest/gtest.h>

using namespace vuzavo;
using Role = SingleInstance::Role;

TEST(SingleInstance, ALaterStartShowsTheFirstOnesWindowAndEnds) {
    // QCoreApplication keeps referring to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    daziru::test::TempDir dir;
    const std::string folder = (dir / "VuzavoVuzeraz").string();

    // A socket left behind by a start that ended: the next first start replaces it.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // bind creates the socket file and close does not remove it, so the path stays taken with
    // nobody listening; a plain bind to it would fail.
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder + "/instance.socket").c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);

    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), Role::first);
    int shown = 0;
    first.setOnShow([&] { ++shown; });

    // The later start runs beside this one's event loop, which answers it.
    for (int round = 1; round <= 2; ++round) {
        // The async policy matters: a deferred task would never report ready, and the loop below
        // would not end.
        auto later = std::async(std::launch::async, [&] { return SingleInstance(folder).claim(5); });
        while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_EQ(later.get(), Role::raised);
        EXPECT_EQ(shown, round);
    }
}

TEST(SingleInstance, AHolderThatNeverAnswersIsNotWaitedForLong) {
    daziru::test::TempDir dir;
    const std::string folder = (dir / "VuzavoVuzeraz").string();
    SingleInstance first(folder); // holds the lock, but no event loop ever answers
    ASSERT_EQ(first.claim(), Role::first);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(SingleInstance(folder).claim(0.3), Role::unreached);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(SingleInstance, AFolderOthersMayWriteIntoIsNotTrusted) {
    daziru::test::TempDir dir;
    const std::string folder = (dir / "VuzavoVuzeraz").string();
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask, 0777 becoming 0755 under 022, so chmod sets the open mode
    // for certain.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    daziru::platform::LogCapture log;
    SingleInstance first(folder);
    EXPECT_EQ(first.claim(), Role::first); // runs, without the check
    EXPECT_EQ(log.linesStartingWith("instance: no private runtime folder").size(), 1u);
    EXPECT_EQ(::access((folder + "/instance.socket").c_str(), F_OK), -1);
}

// Hooks a user sets for every start keep the one-instance check; a scripted run gets a process
// of its own.
TEST(SingleInstance, OnlyScriptedRunsGoWithoutTheCheck) {
    struct Case {
        std::vector<std::string> names;
        bool apart;
    };
    // The exempt hooks match by whole name, so DAZIRU_MUTED already counts as scripted, and one
    // such name is enough even beside an exempt one.
    const std::vector<Case> cases{
        {{}, false},
        {{"PATH", "HOME", "daziru_home", "XDAZIRU_HOME"}, false},
        {{"DAZIRU_MUTE"}, false},
        {{"DAZIRU_BOOT", "DAZIRU_VOICE_VOLUME", "DAZIRU_MUTE"}, false},
        {{"DAZIRU_MUTE", "DAZIRU_HOME"}, true},
        {{"DAZIRU_DRIVES_FAKE"}, true},
        {{"DAZIRU_CLOSE_WINDOW_AFTER"}, true},
        {{"DAZIRU_MUTED"}, true},
        {{"DAZIRU_"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::runsApart(c.names), c.apart) << testing::PrintToString(c.names);
}
