#include "VuzavoVuzeraz/Frame/AppDelegate.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/TrashLedger.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace vuzavo {

namespace fs = std::filesystem;

AppDelegate::AppDelegate(std::function<VoicePlayer&()> voice, Scheduler& scheduler, std::function<void()> terminate)
    : voice_(std::move(voice)), tasks_(scheduler), terminate_(std::move(terminate)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    keepLogWhenLaunchedFromDesktop();
    // The home is settled (and logged) before any module reads it: a fixture home in the Linux
    // layout stands in for HOME from here on.
    // Info files a killed clean left without their entries are removed: where the live Trash is
    // in use, so the real one or a Linux-layout fixture home's.
    if (!Sandbox::fixtureHome() || Sandbox::isLinuxLayout()) daziru::platform::TrashLedger::sweep();
    // There is no Dock policy to set and no need to steal the focus: the main window is shown
    // and activated by the window system.
    if (isScriptedTestRun(environmentNames())) testActivity_ = ProcessActivity{"scripted test run"};
}

bool AppDelegate::isScriptedTestRun(const std::vector<std::string>& variableNames) {
    return std::any_of(variableNames.begin(), variableNames.end(), [](const std::string& name) {
        return name.starts_with("DAZIRU_") && name != "DAZIRU_VOICE_VOLUME" && name != "DAZIRU_BOOT";
    });
}

std::vector<std::string> AppDelegate::environmentNames() {
    std::vector<std::string> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        names.emplace_back(text.substr(0, text.find('=')));
    }
    return names;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    if (saidGoodbye_) return TerminateReply::terminateNow;
    auto duration = voice_().play("goodbye", "quit", true);
    if (!duration) return TerminateReply::terminateNow;
    saidGoodbye_ = true;
    tasks_.after(std::min(*duration + 0.15, 1.8), [this] {
        if (terminate_) terminate_();
    });
    return TerminateReply::terminateLater;
}

void AppDelegate::requestTermination() {
    if (applicationShouldTerminate() == TerminateReply::terminateNow && terminate_) terminate_();
}

std::string launchLogPath() {
    fs::path state;
    // The program's own log stays in the user's state folder, also under a stand-in home.
    auto configured = daziru::platform::processEnvValue("XDG_STATE_HOME");
    if (configured && fs::path(*configured).is_absolute()) {
        state = *configured;
    } else {
        state = fs::path(daziru::platform::processHomeFolder()) / ".local/state";
    }
    return (state / "VuzavoVuzeraz" / "VuzavoVuzeraz.log").string();
}

bool launchedFromDesktop(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    if (S_ISCHR(status.st_mode)) return !::isatty(fd);
    return S_ISSOCK(status.st_mode);
}

bool appendStreamToLog(int fd, std::FILE* stream, const std::string& path) {
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) return false;
    if (stream) std::fflush(stream);
    if (::dup2(file, fd) < 0) {
        ::close(file);
        return false;
    }
    ::close(file);
    if (stream) std::setvbuf(stream, nullptr, _IOLBF, 0);

    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line = std::string("---- ") + date + " VuzavoVuzeraz started\n";
    // One write, as every log line.
    [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
    return true;
}

bool keepLogWhenLaunchedFromDesktop() {
    if (!launchedFromDesktop(STDERR_FILENO)) return false;
    return appendStreamToLog(STDERR_FILENO, stderr, launchLogPath());
}

} // namespace vuzavo
