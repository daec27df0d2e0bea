#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruMaintenance/LaunchItemActions.h"
#include "DaziruMaintenance/LaunchItems.h"
#include "DaziruMaintenance/PrivilegedRunner.h"
#include "DaziruMaintenance/Processes.h"

#include <atomic>
#include <memory>

namespace vuzavo {

class PerformanceFixture;

// The fixture-mode forms of the engine's effect interfaces: nothing runs, nothing is asked for,
// nothing outside the fixture home changes. Each says what it would have done in a
// "performance: dry-run ..." line and answers from the shared fixture.

class PerformanceDryRunRunner final : public daziru::maintenance::CommandRunner {
public:
    explicit PerformanceDryRunRunner(std::shared_ptr<PerformanceFixture> fixture) : fixture_(std::move(fixture)) {}
    daziru::maintenance::CommandResult run(const daziru::maintenance::ShellCommand& command) override;

private:
    std::shared_ptr<PerformanceFixture> fixture_;
};

// Validates the batch like the live runners (macOS table), then simulates one prompt; the
// variable DAZIRU_PERFORMANCE_ADMIN=cancel dismisses it.
class PerformanceDryRunPrivilegedRunner final : public daziru::maintenance::PrivilegedRunner {
public:
    explicit PerformanceDryRunPrivilegedRunner(
        std::shared_ptr<PerformanceFixture> fixture,
        daziru::maintenance::CommandTable table = daziru::maintenance::CommandTable::macOS)
        : fixture_(std::move(fixture)), table_(table) {}
    daziru::maintenance::PrivilegedBatchOutcome
    runBatch(const std::vector<daziru::maintenance::PrivilegedCommand>& commands) override;

private:
    std::shared_ptr<PerformanceFixture> fixture_;
    daziru::maintenance::CommandTable table_;
};

class PerformanceDryRunTerminator final : public daziru::maintenance::ProcessTerminator {
public:
    explicit PerformanceDryRunTerminator(std::shared_ptr<PerformanceFixture> fixture) : fixture_(std::move(fixture)) {}
    daziru::maintenance::QuitOutcome
    quit(std::int32_t pid, bool force,
         const std::optional<daziru::maintenance::ProcessIdentity>& expected = std::nullopt) override;

private:
    std::shared_ptr<PerformanceFixture> fixture_;
};

class PerformanceFixtureLaunchEnvironment final : public daziru::maintenance::LaunchItemEnvironment {
public:
    explicit PerformanceFixtureLaunchEnvironment(std::shared_ptr<PerformanceFixture> fixture)
        : fixture_(std::move(fixture)) {}
    bool fileExists(const std::string& path) const override;
    std::optional<std::string> teamIdentifier(const std::string& path) const override;
    std::optional<std::string> applicationURL(const std::string& bundleIdentifier) const override;

private:
    std::shared_ptr<PerformanceFixture> fixture_;
};

// Moves to the fixture Trash and renames inside the fixture home; rewrites autostart entries only
// in the Linux layout (the macOS layout's launch items are property lists).
class PerformanceFixtureLaunchFiles final : public daziru::maintenance::LaunchItemFileOperations {
public:
    std::optional<std::string> trashItem(const daziru::platform::PinnedItem& item) override;
    std::optional<std::string> moveItem(const std::string& from, const std::string& to) override;
    std::optional<std::string> writeFile(int folder, const std::string& folderPath, const std::string& name,
                                         const std::string& contents) override;
};

class PerformanceFixtureProcessSource final : public daziru::maintenance::ProcessSampleSource {
public:
    explicit PerformanceFixtureProcessSource(std::shared_ptr<PerformanceFixture> fixture)
        : fixture_(std::move(fixture)) {}
    std::vector<std::int32_t> listPIDs() override;
    std::optional<daziru::maintenance::ProcessSample> sample(std::int32_t pid) override;
    std::optional<daziru::maintenance::RunningAppInfo> appInfo(std::int32_t pid,
                                                               const std::optional<std::string>& path) override;

private:
    std::shared_ptr<PerformanceFixture> fixture_;
    // The clock read when a sampling pass lists the processes: every process of the pass counts
    // its processor time up to that moment, so a slow pass does not skew one process against
    // another or against the window.
    std::atomic<std::uint64_t> passClock_{0};
};

} // namespace vuzavo
