#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace daziru::maintenance {

// The engine's own; the menu bar monitor has an unrelated type of the same name.
struct ProcessSample {
    std::int32_t pid = 0;
    std::string name;
    std::optional<std::string> path;      // the executable
    std::uint64_t cpuTimeNanoseconds = 0; // user + system since the process started
    std::uint64_t residentBytes = 0;
    std::uint64_t footprintBytes = 0;              // resident minus shared pages on Linux
    std::optional<std::uint64_t> energyNanojoules; // Linux keeps no energy per process: absent
    std::uint64_t startTime = 0; // clock ticks after boot: with the name, what makes a pid the same process
    std::int32_t parentPid = 0;
    bool operator==(const ProcessSample&) const = default;
};

struct RunningAppInfo {
    std::optional<std::string> bundleIdentifier; // the desktop file id on Linux
    std::optional<std::string> name;
    std::optional<std::string> bundleURL; // the application bundle, or the .desktop file
    std::optional<std::string> iconPath;
    bool isRegularApp = false; // the application itself, not a helper process of it
    bool operator==(const RunningAppInfo&) const = default;
};

struct ProcessUsage {
    std::int32_t pid = 0;
    std::string name;
    std::optional<std::string> path;
    std::optional<RunningAppInfo> app;
    double cpuPercent = 0; // of one core: busy on two cores reads 200
    std::uint64_t residentBytes = 0;
    std::uint64_t footprintBytes = 0;
    std::optional<double> averagePowerWatts;
    std::uint64_t startTime = 0;
    std::int32_t id() const { return pid; }
    bool operator==(const ProcessUsage&) const = default;
};

struct ProcessSnapshot {
    std::vector<ProcessUsage> processes; // in the order of the second listing
    double windowSeconds = 0;
    // The first n after sorting by cpuPercent (larger first), then pid (smaller first).
    std::vector<ProcessUsage> topByCPU(std::size_t n) const;
    // The first n after sorting by footprintBytes (larger first), then pid.
    std::vector<ProcessUsage> topByMemory(std::size_t n) const;
    bool operator==(const ProcessSnapshot&) const = default;
};

// What a process's stat line tells: its processor time, and what makes a pid the same process
// from one look to the next (start time and comm).
struct ProcessTimes {
    std::string comm; // the kernel's name for it, cut at 15 characters
    std::uint64_t cpuTimeNanoseconds = 0;
    std::uint64_t startTime = 0;
    std::optional<std::uint64_t> energyNanojoules;
    // Resident pages as the stat line counts them: while they stay the same, so does the memory
    // read last. Absent: the memory is read every time.
    std::optional<std::uint64_t> residentPages;
    std::int32_t parentPid = 0;
    bool kernelThread = false; // no executable, command line or memory of its own
    bool operator==(const ProcessTimes&) const = default;
};

struct ProcessMemory {
    std::uint64_t residentBytes = 0;
    std::uint64_t footprintBytes = 0;
    bool operator==(const ProcessMemory&) const = default;
};

// What a process is shown by; it changes only when the process becomes another one.
struct ProcessNaming {
    std::string name;
    std::optional<std::string> path; // the executable
    bool operator==(const ProcessNaming&) const = default;
};

class ProcessSampleSource {
public:
    virtual ~ProcessSampleSource() = default;
    virtual std::vector<std::int32_t> listPIDs() = 0;
    // All of a process, read afresh.
    virtual std::optional<ProcessSample> sample(std::int32_t pid) = 0;
    virtual std::optional<RunningAppInfo> appInfo(std::int32_t pid, const std::optional<std::string>& path) = 0;

    // The same in parts, for a sampler that looks again and again: the stat line alone, the
    // memory, and the naming. By default each comes from a whole sample, its name taken as comm.
    virtual std::optional<ProcessTimes> times(std::int32_t pid);
    virtual std::optional<ProcessMemory> memory(std::int32_t pid);
    virtual std::optional<ProcessNaming> naming(std::int32_t pid, const ProcessTimes& times);
};

// The live source: /proc (or a fake tree in tests).
// - sample: <pid>/stat (name in parentheses, fields read after the last ")": utime + stime in
//   clock ticks, start time, parent), <pid>/statm (resident, shared), <pid>/exe.
// - appInfo: the systemd unit "app[-<launcher>]-<desktop id>[@...].service" or
//   "app[-<launcher>]-<desktop id>-<n>.scope" in <pid>/cgroup names the application's desktop
//   entry; the process whose parent is outside that unit is the application itself. Else a
//   desktop entry whose Exec program is the executable. Desktop entries are indexed once, from
//   the applications folders of the data folders.
class ProcSampleSource final : public ProcessSampleSource {
public:
    explicit ProcSampleSource(std::string procRoot = "/proc",
                              std::optional<std::vector<std::string>> dataDirs = std::nullopt);
    ~ProcSampleSource() override;
    ProcSampleSource(const ProcSampleSource&) = delete;
    ProcSampleSource& operator=(const ProcSampleSource&) = delete;

    // Also closes the stat files kept (see times) of processes no longer listed.
    std::vector<std::int32_t> listPIDs() override;
    std::optional<ProcessSample> sample(std::int32_t pid) override;
    std::optional<RunningAppInfo> appInfo(std::int32_t pid, const std::optional<std::string>& path) override;
    // <pid>/stat; <pid>/statm; <pid>/exe and the name (the command line when there is no
    // executable to read). A kernel thread's naming is its comm and nothing is read for it.
    // The stat file of each process is kept open while it is listed, up to a share of the
    // process's open-file limit, and read again from its start: a sampler looking every few
    // seconds then makes one call per process instead of three. A kept file of a process that
    // ended reads nothing, and its pid is opened afresh.
    std::optional<ProcessTimes> times(std::int32_t pid) override;
    std::optional<ProcessMemory> memory(std::int32_t pid) override;
    std::optional<ProcessNaming> naming(std::int32_t pid, const ProcessTimes& times) override;

    // <pid>/exe and the name shown for <pid>, read through this source's held /proc.
    std::optional<std::string> path(std::int32_t pid) const;
    std::optional<std::string> name(std::int32_t pid) const;
    // The desktop file id an "app-..." unit name stands for, when it names one (escapes like
    // "\x2d" decoded). `known` tells which ids exist, for names with a launcher prefix.
    static std::optional<std::string> desktopIdOfUnit(std::string_view unit,
                                                      const std::function<bool(const std::string&)>& known);

    const double ticksToNanoseconds;

private:
    struct DesktopApp {
        std::string id, path, name;
        std::optional<std::string> iconPath;
    };
    void indexApplications();
    std::optional<std::string> appUnit(std::int32_t pid) const;

    // <pid>/<leaf>, relative to procFolder().
    std::string inProcess(std::int32_t pid, std::string_view leaf) const;
    int procFolder() const;

    // <pid>/stat read whole, through its kept file when there is one.
    std::optional<std::string> statLine(std::int32_t pid);

    std::string procRoot_;
    std::mutex statMutex_;
    std::unordered_map<std::int32_t, int> statFiles_; // pid -> its stat file, kept open
    std::size_t mostStatFiles_ = 0;
    // The process folder held open, so each file is looked up from there rather than from "/"
    // (-1 when it could not be opened: the full paths then).
    int procFd_ = -1;
    std::vector<std::string> dataDirs_;
    std::once_flag indexed_;
    std::map<std::string, DesktopApp> byId_;
    std::map<std::string, std::string> idByProgram_;
};

class ProcessSampler {
public:
    using Sleep = std::function<void(std::chrono::nanoseconds)>;
    using Uptime = std::function<std::uint64_t()>;

    // Defaults: a real sleep and CLOCK_MONOTONIC_RAW.
    explicit ProcessSampler(ProcessSampleSource& source, Sleep sleep = {}, Uptime uptimeNanoseconds = {});

    // Two passes a window apart; a pid counts only when both passes saw it with the same comm
    // and start time. CPU percent from the difference of the processor times over the measured
    // window (at least 1 ns; a counter going back gives 0). Blocks for the window.
    // A sampler asked again keeps what does not change while a process lives: the second pass of
    // the last snapshot, when it is younger than the window, serves as this one's first (only
    // the rest of the window is waited); a process's naming and application are read once, when
    // it is first counted, and its memory again only when its resident pages moved. What it
    // keeps of a process goes when the process does, or when its pid names another process.
    ProcessSnapshot snapshot(std::chrono::nanoseconds window);

    // A process whose last read showed neither processor time nor resident pages moving is read
    // again only every `passes` passes (1, the default: every pass); in between it is listed as
    // last read, at 0 %. A live list then reads the few busy processes of a machine at rest, not
    // its whole table, and a quiet one that wakes shows within that many passes, its share taken
    // over the whole time since it was read. A pid no longer listed goes at once as before.
    // With `longest` above `passes`, each read that finds a process still quiet doubles its
    // interval, up to `longest` passes: most of a machine's processes sleep for hours, and the
    // reads then shrink to the few that work.
    void rereadQuietEvery(unsigned passes, unsigned longest = 0) {
        quietPasses_ = passes > 0 ? passes : 1;
        longestQuietPasses_ = std::max(quietPasses_, longest);
    }

private:
    // A process as the last pass saw it, and what was read of it once.
    struct Seen {
        ProcessTimes times;
        std::uint64_t readAt = 0;  // the uptime of the pass that read `times`
        unsigned unreadPasses = 0; // passes since, for a quiet process
        bool quiet = false;
        unsigned quietInterval = 0; // passes between its reads while it stays quiet
        std::optional<ProcessMemory> memory;
        std::optional<std::uint64_t> memoryPages; // the resident pages when the memory was read
        std::optional<ProcessNaming> naming;
        std::optional<std::optional<RunningAppInfo>> app;
    };
    // Every listed process's stat line, carrying over what was kept of the same process.
    std::unordered_map<std::int32_t, Seen> pass();

    ProcessSampleSource& source_;
    Sleep sleep_;
    Uptime uptime_;
    std::unordered_map<std::int32_t, Seen> last_;
    std::optional<std::uint64_t> lastPassAt_; // the uptime when the last pass began
    unsigned quietPasses_ = 1;
    unsigned longestQuietPasses_ = 1;
};

enum class QuitOutcome { requested, refused, notAnApplication, isSelf };
std::string_view rawValue(QuitOutcome outcome);

// What the caller saw of the process it asks to quit (from a snapshot).
struct ProcessIdentity {
    std::string name;
    std::uint64_t startTime = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

class ProcessTerminator {
public:
    virtual ~ProcessTerminator() = default;
    // `expected`: the process as sampled; a pid now used by another process is never signalled.
    virtual QuitOutcome quit(std::int32_t pid, bool force,
                             const std::optional<ProcessIdentity>& expected = std::nullopt) = 0;
};

// The live terminator: its own pid -> isSelf; no regular application -> notAnApplication;
// otherwise a pidfd is opened, the executable and start time are read again through it and
// must match what was checked (and `expected`), then SIGTERM (SIGKILL with force) goes through
// the pidfd -> requested. Any failure on the way -> refused. Does not wait for the end.
class RunningApplicationTerminator final : public ProcessTerminator {
public:
    explicit RunningApplicationTerminator(ProcessSampleSource& source) : source_(source) {}
    QuitOutcome quit(std::int32_t pid, bool force,
                     const std::optional<ProcessIdentity>& expected = std::nullopt) override;

private:
    ProcessSampleSource& source_;
};

} // namespace daziru::maintenance
