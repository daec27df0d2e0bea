#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "VuzavoVuzeraz/Performance/PerformanceHealth.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vuzavo {

// The simulated machine of a fixture home, read from ".daziru-fixture/performance.json".
struct PerformanceFixtureFacts {
    struct Battery {
        std::optional<std::int64_t> cycles, designCapacity, maxCapacity, charge;
        std::optional<bool> charging;
    };
    struct Health {
        std::optional<double> diskTotalGB, diskAvailableGB, diskFreeGB, diskAvailableAfterThinningGB;
        std::optional<double> physicalMemoryGB, memoryUsedGB;
        std::optional<std::string> pressure;
        std::optional<double> swapTotalGB, swapUsedGB;
        std::optional<std::string> thermal;
        std::optional<Battery> battery;
    };
    struct Process {
        std::int32_t pid = 0;
        std::string name;
        std::optional<std::string> app;
        std::optional<bool> regular;
        double cpu = 0;
        double memoryMB = 0;
        std::optional<bool> isSelf;
    };

    // A tool the simulated machine fails with: the status it ends with and the first line it
    // prints (on its error stream).
    struct Failure {
        std::int32_t status = 1;
        std::string firstLine;
    };

    std::optional<Health> health;
    std::optional<std::vector<Process>> processes;
    std::optional<std::vector<std::string>> runningLabels, loadedLabels, disabledLabels;
    std::optional<std::map<std::string, std::string>> teams;
    std::optional<std::string> updates;
    std::optional<std::string> backgroundItems;
    std::optional<std::vector<std::string>> snapshots;
    std::optional<double> freeMemoryBeforeMB, freeMemoryAfterMB;
    std::optional<std::map<std::string, double>> lastRunDaysAgo;
    // By the program a command runs, as its last path component ("atsutil", "fc-cache"): every
    // run of it, administrator steps too, ends this way.
    std::optional<std::map<std::string, Failure>> failures;

    // Throws std::runtime_error with a description for a key of the wrong type, a process
    // without a required key, or a number that does not fit its field (a pid beyond 32 bits, a
    // fraction where a whole number belongs, a negative memory, swap or processor figure, or
    // a size whose bytes overflow).
    static PerformanceFixtureFacts decode(const std::string& json);
};

// The shared simulated state of one fixture environment and the tool answers made from it. Safe
// from any thread: every state change happens under the lock, waits and file work outside it.
class PerformanceFixture {
public:
    using Sleep = std::function<void(double seconds)>;

    // Reads the facts and the journal of disabled labels under the fixture home. `sleep` stands
    // for the waits of the simulated tools (a real sleep when empty).
    explicit PerformanceFixture(std::string home, Sleep sleep = {});

    const std::string& home() const { return home_; }
    const PerformanceFixtureFacts& facts() const { return facts_; }
    const std::string& fontCache() const { return fontCache_; }

    std::int64_t availableBytes() const;
    PerformanceHealth health() const;
    // The process list without quit processes; entries marked isSelf carry this process's pid.
    std::vector<PerformanceFixtureFacts::Process> processes() const;

    // What a tool would have answered; never starts a process.
    daziru::maintenance::CommandResult answer(const daziru::maintenance::ShellCommand& command);
    // How the command ends when the facts make its program fail; nothing otherwise.
    std::optional<daziru::maintenance::CommandResult> failure(const daziru::maintenance::ShellCommand& command) const;

    void sleep(double seconds) const { sleep_(seconds); }

    // The launch hooks of scripted runs, handed in by the model before any tool runs:
    // DAZIRU_PERFORMANCE_UPDATES ("none", "fail" or "timeout" for the updates check) and
    // DAZIRU_PERFORMANCE_ADMIN ("cancel" cancels the admin prompt).
    struct Hooks {
        std::optional<std::string> updates;
        std::optional<std::string> admin;
    };
    void useHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    const Hooks& hooks() const { return hooks_; }

    // The simulated state; the dry-run types change it under the lock.
    struct State {
        std::set<std::string> disabled, running, loaded;
        std::set<std::int32_t> quitPIDs;
        bool purged = false, thinned = false, reindexed = false;
        int sampleCount = 0;
    };
    template <typename F>
    auto withState(F&& body) const {
        std::lock_guard lock(mutex_);
        return body(state_);
    }
    // Moves the font cache folder to the fixture Trash when it exists; failures are ignored.
    void emptyFontCache() const;

private:
    std::string vmStat() const;
    std::vector<std::string> snapshotNames() const;
    daziru::maintenance::CommandResult launchctl(const std::vector<std::string>& arguments);
    void remember(const std::string& label, bool disabled);

    std::string home_;
    PerformanceFixtureFacts facts_;
    std::string fontCache_;
    Sleep sleep_;
    Hooks hooks_;
    mutable std::mutex mutex_;
    mutable State state_;
    std::mutex journalMutex_; // one journal read-modify-write at a time
};

} // namespace vuzavo
