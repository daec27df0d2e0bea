/*
 * Plays the performance pages' system work on a fixture: commands are logged and answered from its
 * facts, admin batches and quits only alter its recorded state, and process samples are computed
 * from its process list. Changes to that state go through withState(). Moving and writing launch
 * files is different, as it really touches the disk, and passes through the Sandbox calls first.
 */
#include "VuzavoVuzeraz/Performance/PerformanceDryRun.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Performance/PerformanceFixture.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace vuzavo {

using namespace daziru::maintenance;
using daziru::platform::logLine;

namespace {

// Raw monotonic time, which clock adjustments do not bend. 2 s and 5 ns give 2,000,000,005.
std::uint64_t uptimeNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(now.tv_nsec);
}

std::optional<PerformanceFixtureFacts::Process> processWith(const PerformanceFixture& fixture, std::int32_t pid) {
    for (auto& process : fixture.processes()) {
        if (process.pid == pid) return process;
    }
    return std::nullopt;
}

} // namespace

CommandResult PerformanceDryRunRunner::run(const ShellCommand& command) {
    logLine("performance", "dry-run " + command.shellLine());
    return fixture_->answer(command);
}

// The whole batch is validated before anything is logged as run, so one bad command rejects it
// with no effect. The validated list runs parallel to the commands: index i gives the command line
// from one and the kind from the other.
PrivilegedBatchOutcome PerformanceDryRunPrivilegedRunner::runBatch(const std::vector<PrivilegedCommand>& commands) {
    auto validated = PrivilegedBatch::validateAll(commands, table_);
    if (!validated) return PrivilegedBatchOutcome::rejected(validated.error());
    logLine("performance", "dry-run admin batch, one prompt for " + std::to_string(commands.size()) + " commands");
    // Comes after validation, so an invalid batch is rejected even when the hook asks for a
    // cancel.
    if (fixture_->hooks().admin == "cancel") {
        logLine("performance", "dry-run admin batch cancelled at the prompt (test)");
        return PrivilegedBatchOutcome::cancelled();
    }
    std::vector<CommandResult> results;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        logLine("performance", "dry-run [admin] " + (*validated)[i].shellLine());
        fixture_->sleep(0.35);
        // A command the facts make fail changes nothing.
        if (auto failed = fixture_->failure((*validated)[i])) {
            // A failure does not stop the batch. Each command adds exactly one result, in order,
            // so callers can match them by index.
            results.push_back(std::move(*failed));
            continue;
        }
        auto kind = commands[i].kind;
        fixture_->withState([kind](PerformanceFixture::State& state) {
            using Kind = PrivilegedCommand::Kind;
            if (kind == Kind::eraseSpotlightIndex) state.reindexed = true;
            if (kind == Kind::thinLocalSnapshots || kind == Kind::deleteLocalSnapshot) state.thinned = true;
            if (kind == Kind::purgeMemory) state.purged = true;
            // withState() passes on what the callback returns; this value is not used.
            return 0;
        });
        if (kind == PrivilegedCommand::Kind::removeSystemFontCaches) fixture_->emptyFontCache();
        results.push_back(CommandResult{});
    }
    return PrivilegedBatchOutcome::completed(std::move(results));
}

// Nothing is signalled; the pid is only noted in the state. The app's own pid is turned away
// first, force shows only in the log, and the identity is ignored. Asking twice for the same pid
// changes nothing more and still counts as requested.
QuitOutcome PerformanceDryRunTerminator::quit(std::int32_t pid, bool force, const std::optional<ProcessIdentity>&) {
    if (pid == static_cast<std::int32_t>(::getpid())) return QuitOutcome::isSelf;
    logLine("performance", "dry-run quit pid " + std::to_string(pid) + (force ? " (force)" : ""));
    fixture_->withState([pid](PerformanceFixture::State& state) { return state.quitPIDs.insert(pid).second; });
    return QuitOutcome::requested;
}

bool PerformanceFixtureLaunchEnvironment::fileExists(const std::string& path) const {
    std::error_code error;
    // Looks at the link itself, so a dangling symbolic link counts as existing; a status that
    // cannot be read counts as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::optional<std::string> PerformanceFixtureLaunchEnvironment::teamIdentifier(const std::string& path) const {
    const auto& teams = fixture_->facts().teams;
    if (!teams) return std::nullopt;
    auto slash = path.find_last_of('/');
    // The facts key teams by the path's last part: "/Applications/Foo.app" is looked up as
    // "Foo.app".
    auto found = teams->find(slash == std::string::npos ? path : path.substr(slash + 1));
    if (found == teams->end()) return std::nullopt;
    return found->second;
}

std::optional<std::string>
PerformanceFixtureLaunchEnvironment::applicationURL(const std::string& bundleIdentifier) const {
    std::string folder = fixture_->home() + "/Applications";
    std::error_code error;
    // The error code versions make a missing or unreadable folder end the search instead of
    // throwing. The first match wins, in whatever order the folder lists its entries.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        auto app = OwningApp::read(it->path().string());
        if (app && app->bundleIdentifier == bundleIdentifier) return it->path().string();
    }
    return std::nullopt;
}

// No value means success; otherwise the text says what went wrong, with exceptions turned into
// that text.
std::optional<std::string> PerformanceFixtureLaunchFiles::trashItem(const daziru::platform::PinnedItem& item) {
    try {
        std::string landed = Sandbox::moveToFixtureTrash(item);
        logLine("performance", "moved to fixture trash " + landed);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

std::optional<std::string> PerformanceFixtureLaunchFiles::moveItem(const std::string& from, const std::string& to) {
    // Both ends go through the guard before the disk is touched, since a rename changes both
    // folders.
    Sandbox::guardWrite(from);
    Sandbox::guardWrite(to);
    std::error_code error;
    // A POSIX rename would silently replace an existing file. A dangling link at the target counts
    // as existing too.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) return std::string("File exists");
    std::filesystem::rename(from, to, error);
    if (error) return error.message();
    return std::nullopt;
}

std::optional<std::string> PerformanceFixtureLaunchFiles::writeFile(int folder, const std::string& folderPath,
                                                                    const std::string& name,
                                                                    const std::string& contents) {
    // The macOS layout's launch items are property lists; only autostart entries are rewritten.
    if (!Sandbox::isLinuxLayout()) return "not written in a fixture home: " + folderPath + "/" + name;
    // Written in the open folder, which must lie inside the fixture home.
    if (!Sandbox::admitsFolder(folder)) {
        logLine("sandbox", "write refused outside the fixture home: " + folderPath + "/" + name);
        return "refused outside the fixture home: " + folderPath + "/" + name;
    }
    // Past both checks the live writer does the work, given the same open folder that was checked.
    return daziru::maintenance::LiveLaunchItemFileOperations().writeFile(folder, folderPath, name, contents);
}

std::vector<std::int32_t> PerformanceFixtureProcessSource::listPIDs() {
    // One reading serves the whole pass, so samples taken after this listing share the same time.
    passClock_ = uptimeNanoseconds();
    std::vector<std::int32_t> pids;
    for (const auto& process : fixture_->processes()) pids.push_back(process.pid);
    return pids;
}

std::optional<ProcessSample> PerformanceFixtureProcessSource::sample(std::int32_t pid) {
    auto process = processWith(*fixture_, pid);
    if (!process) return std::nullopt;
    // Zero means that no listing has been made yet, so the clock is read on the spot.
    std::uint64_t clock = passClock_ != 0 ? passClock_.load() : uptimeNanoseconds();
    int n = fixture_->withState([](PerformanceFixture::State& state) { return ++state.sampleCount; });
    // Memory sways by up to 1.2 percent either way, so 200 MB stays between 197.6 and 202.4. The
    // shared counter moves the wave on with each sample, and the pid shifts its phase between
    // processes.
    double memory = process->memoryMB * 1048576.0 * (1 + 0.012 * std::sin(0.37 * n + pid));
    ProcessSample sample;
    sample.pid = pid;
    sample.name = process->name;
    // CPU time grows in proportion to the clock, so the difference between two passes gives back
    // the percentage: at 25, passes 2 s apart differ by 0.5 s.
    sample.cpuTimeNanoseconds = static_cast<std::uint64_t>(process->cpu * static_cast<double>(clock) / 100.0);
    // Converting a negative double to an unsigned type is undefined, so anything not above zero
    // becomes 0.
    sample.residentBytes = sample.footprintBytes = memory <= 0 ? 0 : static_cast<std::uint64_t>(memory);
    return sample;
}

// The path is ignored: the facts name the process's bundle, which is then read from the fixture
// home. A process without one, or a bundle that cannot be read, gives no value.
std::optional<RunningAppInfo> PerformanceFixtureProcessSource::appInfo(std::int32_t pid,
                                                                       const std::optional<std::string>&) {
    auto process = processWith(*fixture_, pid);
    if (!process || !process->app) return std::nullopt;
    std::string bundle = fixture_->home() + "/Applications/" + *process->app;
    auto app = OwningApp::read(bundle);
    if (!app) return std::nullopt;
    RunningAppInfo info;
    info.bundleIdentifier = app->bundleIdentifier;
    info.name = app->name;
    info.bundleURL = bundle;
    info.iconPath = app->iconPath;
    // A process whose facts leave this open counts as not regular.
    info.isRegularApp = process->regular.value_or(false);
    return info;
}

} // namespace vuzavo
