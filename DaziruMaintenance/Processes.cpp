/*
 * Reads processes from a proc tree, turns the readings into usage figures over a time window, and
 * asks applications to quit. ProcSampleSource supplies the raw values and matches processes to
 * desktop entries, which it indexes at the first lookup. ProcessSampler::snapshot compares a
 * process's stat readings from two passes and keeps the second pass as the base for the next call.
 * RunningApplicationTerminator samples through the same source interface, once before and once
 * after opening a pidfd, so the signal goes only to the process that was checked.
 */
#include "DaziruMaintenance/Processes.h"

#include "DaziruMaintenance/ProcFs.h"
#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/KernelFiles.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/XdgFolders.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace daziru::maintenance {

using namespace tooltext;

namespace {

// Listed in the same order as the enumerators of QuitOutcome; a new outcome needs its text at the
// matching place.
constexpr auto quitNames = std::to_array<std::string_view>({"requested", "refused", "notAnApplication", "isSelf"});

// Saturates instead of converting a double that does not fit, which would be undefined behaviour.
// The bound lies a little under 2^64 (about 1.8447e19), and the negated comparison also sends NaN
// to the maximum. At 100 ticks a second the factor is 1e7, so 250 ticks give 2,500,000,000 ns.
std::uint64_t toNanoseconds(std::uint64_t ticks, double factor) {
    double value = static_cast<double>(ticks) * factor;
    if (!(value < 1.8e19)) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

// Decodes "\xNN" escapes of systemd unit names: in "foo\x2dbar" the digits give 2 * 16 + 13 = 45,
// the code of '-', so the result is "foo-bar". An escape that is cut short or has a bad digit is
// not an error; its characters are copied as they stand.
std::string unescapeUnit(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            auto hex = text.substr(i + 2, 2);
            unsigned value = 0;
            bool ok = true;
            for (char c : hex) {
                value <<= 4;
                if (c >= '0' && c <= '9')
                    value |= static_cast<unsigned>(c - '0');
                else if (c >= 'a' && c <= 'f')
                    value |= static_cast<unsigned>(c - 'a' + 10);
                else if (c >= 'A' && c <= 'F')
                    value |= static_cast<unsigned>(c - 'A' + 10);
                else
                    ok = false;
            }
            if (ok) {
                result += static_cast<char>(value);
                // Three here and one from the loop step past the four characters of the escape.
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// A one-record file of /proc (stat, statm, cgroup) through the held folder, at most `limit` bytes.
std::optional<std::string> readRecord(int folder, const std::string& path, std::size_t limit) {
    return platform::readKernelFileAt(folder, path, limit, platform::KernelFileEnd::shortRead);
}

// Subfolder names become part of the id, joined by dashes: "kde/foo.desktop" is recorded as
// "kde-foo". A name without the ".desktop" ending is tried as a folder, and the depth limit stops
// the descent three levels below the starting folder, which also ends a loop of linked folders.
void listDesktopFiles(const std::string& folder, const std::string& prefix,
                      std::vector<std::pair<std::string, std::string>>& found, int depth) {
    for (const auto& name : platform::sortedFolderEntries(folder)) {
        auto path = folder + "/" + name;
        if (endsWith(name, ".desktop")) {
            found.emplace_back(prefix + name.substr(0, name.size() - 8), path);
        } else if (depth < 3) {
            listDesktopFiles(path, prefix + name + "-", found, depth + 1);
        }
    }
}

} // namespace

std::string_view rawValue(QuitOutcome outcome) { return platform::enumName(quitNames, outcome); }

std::vector<ProcessUsage> ProcessSnapshot::topByCPU(std::size_t n) const {
    auto sorted = processes;
    // Pids break ties because std::sort does not keep the order of equal elements; idle processes
    // at 0 % would otherwise change places from one call to the next.
    std::sort(sorted.begin(), sorted.end(), [](const ProcessUsage& a, const ProcessUsage& b) {
        return a.cpuPercent != b.cpuPercent ? a.cpuPercent > b.cpuPercent : a.pid < b.pid;
    });
    if (sorted.size() > n) sorted.resize(n);
    return sorted;
}

std::vector<ProcessUsage> ProcessSnapshot::topByMemory(std::size_t n) const {
    auto sorted = processes;
    std::sort(sorted.begin(), sorted.end(), [](const ProcessUsage& a, const ProcessUsage& b) {
        return a.footprintBytes != b.footprintBytes ? a.footprintBytes > b.footprintBytes : a.pid < b.pid;
    });
    if (sorted.size() > n) sorted.resize(n);
    return sorted;
}

// Leaves residentPages absent and kernelThread false, since a whole sample tells neither. For a
// source that keeps this default, the sampler therefore reads the memory on each pass and never
// treats a process as quiet.
std::optional<ProcessTimes> ProcessSampleSource::times(std::int32_t pid) {
    auto whole = sample(pid);
    if (!whole) return std::nullopt;
    ProcessTimes times;
    times.comm = whole->name;
    times.cpuTimeNanoseconds = whole->cpuTimeNanoseconds;
    times.startTime = whole->startTime;
    times.energyNanojoules = whole->energyNanojoules;
    times.parentPid = whole->parentPid;
    return times;
}

std::optional<ProcessMemory> ProcessSampleSource::memory(std::int32_t pid) {
    auto whole = sample(pid);
    if (!whole) return std::nullopt;
    return ProcessMemory{whole->residentBytes, whole->footprintBytes};
}

std::optional<ProcessNaming> ProcessSampleSource::naming(std::int32_t pid, const ProcessTimes&) {
    auto whole = sample(pid);
    if (!whole) return std::nullopt;
    return ProcessNaming{std::move(whole->name), std::move(whole->path)};
}

// The initialisers run in the order the members are declared, so procRoot_ must stay ahead of
// procFd_, whose open uses it. If sysconf gives no tick rate, 1e7 assumes 100 ticks a second.
ProcSampleSource::ProcSampleSource(std::string procRoot, std::optional<std::vector<std::string>> dataDirs)
    : ticksToNanoseconds([] {
          long ticks = ::sysconf(_SC_CLK_TCK);
          return ticks > 0 ? 1e9 / static_cast<double>(ticks) : 1e7;
      }()),
      procRoot_(std::move(procRoot)), procFd_(::open(procRoot_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (dataDirs) {
        dataDirs_ = std::move(*dataDirs);
    } else {
        // The user's own folder goes first because indexApplications keeps the first entry it
        // finds for an id.
        dataDirs_.push_back(platform::xdgDataHome());
        for (const auto& dir : platform::xdgDataDirs()) dataDirs_.push_back(dir);
    }
}

ProcSampleSource::~ProcSampleSource() {
    for (const auto& [pid, fd] : statFiles_) ::close(fd);
    if (procFd_ >= 0) ::close(procFd_);
}

// Pairs with procFolder(): with the folder held the result is "42/stat", without it
// "/proc/42/stat", which is then opened against AT_FDCWD. An empty leaf gives the process's own
// folder.
std::string ProcSampleSource::inProcess(std::int32_t pid, std::string_view leaf) const {
    std::string path = procFd_ >= 0 ? std::string() : procRoot_ + "/";
    path.append(std::to_string(pid));
    if (!leaf.empty()) path.append(1, '/').append(leaf);
    return path;
}

int ProcSampleSource::procFolder() const { return procFd_ >= 0 ? procFd_ : AT_FDCWD; }

std::vector<std::int32_t> ProcSampleSource::listPIDs() {
    auto pids = procfs::listPids(procRoot_);
    // Taken after the listing, so the lock covers only the kept files. Dropping those of ended
    // processes frees their places under mostStatFiles_ for new ones.
    std::lock_guard lock(statMutex_);
    if (!statFiles_.empty()) {
        std::unordered_set<std::int32_t> listed(pids.begin(), pids.end());
        std::erase_if(statFiles_, [&](const auto& kept) {
            if (listed.count(kept.first)) return false;
            ::close(kept.second);
            return true;
        });
    }
    return pids;
}

// Tries the kept file, then a new one that is kept if there is room, then a one-time read. The
// lock is held throughout, so a descriptor cannot be closed by listPIDs while it is being read
// here.
std::optional<std::string> ProcSampleSource::statLine(std::int32_t pid) {
    constexpr std::size_t kLimit = 4096;
    // The line from the file's start; nothing for a full buffer, which may not be all of it.
    auto readWhole = [](int fd) -> std::optional<std::string> {
        char buffer[kLimit];
        ssize_t count = 0;
        do {
            // Reading at offset 0 makes the kernel produce the line anew each time, without a seek
            // on the kept descriptor.
            count = ::pread(fd, buffer, sizeof buffer, 0);
        } while (count < 0 && errno == EINTR);
        if (count <= 0 || static_cast<std::size_t>(count) == sizeof buffer) return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(count));
    };
    std::lock_guard lock(statMutex_);
    // Zero means not worked out yet; the lower clamp of 1 keeps a computed value from being taken
    // for that. A limit of 1024 open files allows 256 kept ones, and limits of 4096 or more,
    // including unlimited, allow 1024.
    if (mostStatFiles_ == 0) {
        // A quarter of what the process may hold open, so the files kept never crowd out others.
        struct rlimit files {};
        const rlim_t limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
        mostStatFiles_ = static_cast<std::size_t>(std::clamp<rlim_t>(limit / 4, 1, 1024));
    }
    if (auto kept = statFiles_.find(pid); kept != statFiles_.end()) {
        if (auto line = readWhole(kept->second)) return line;
        // Ended (the pid may name another process now): opened afresh.
        ::close(kept->second);
        statFiles_.erase(kept);
    }
    const std::string path = inProcess(pid, "stat");
    if (statFiles_.size() < mostStatFiles_) {
        int fd = ::openat(procFolder(), path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return std::nullopt;
        if (auto line = readWhole(fd)) {
            statFiles_.emplace(pid, fd);
            return line;
        }
        ::close(fd);
    }
    return readRecord(procFolder(), path, kLimit);
}

// The stat line comes first: it shows whether the process exists, carries the comm that naming may
// need, and marks kernel threads, whose memory stays at zero. If naming or memory cannot be read,
// the sample is still returned with those fields at their defaults.
std::optional<ProcessSample> ProcSampleSource::sample(std::int32_t pid) {
    auto stat = times(pid);
    if (!stat) return std::nullopt;
    ProcessSample sample;
    sample.pid = pid;
    sample.parentPid = stat->parentPid;
    sample.cpuTimeNanoseconds = stat->cpuTimeNanoseconds;
    sample.startTime = stat->startTime;
    if (auto named = naming(pid, *stat)) {
        sample.name = std::move(named->name);
        sample.path = std::move(named->path);
    }
    if (stat->kernelThread) return sample;
    if (auto used = memory(pid)) {
        sample.residentBytes = used->residentBytes;
        sample.footprintBytes = used->footprintBytes;
    }
    return sample;
}

std::optional<ProcessTimes> ProcSampleSource::times(std::int32_t pid) {
    auto stat = statLine(pid);
    if (!stat) return std::nullopt;
    auto line = platform::parseProcessStat(*stat);
    if (!line) return std::nullopt;
    ProcessTimes times;
    times.comm = std::move(line->name);
    times.cpuTimeNanoseconds = toNanoseconds(saturatingAdd(line->userTicks, line->systemTicks), ticksToNanoseconds);
    times.startTime = line->startTime;
    times.residentPages = line->residentPages;
    times.parentPid = line->parentPid;
    times.kernelThread = (line->flags & platform::kKernelThreadFlag) != 0;
    return times;
}

// The first three fields of statm are total, resident and shared pages. With 4096-byte pages,
// "5000 1200 300" gives 1200 * 4096 = 4,915,200 resident bytes and 900 * 4096 = 3,686,400 for the
// footprint.
std::optional<ProcessMemory> ProcSampleSource::memory(std::int32_t pid) {
    static const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    auto statm = readRecord(procFolder(), inProcess(pid, "statm"), 512);
    if (!statm) return std::nullopt;
    std::vector<std::uint64_t> pages;
    std::size_t i = 0;
    while (i < statm->size() && pages.size() < 3) {
        auto end = statm->find_first_of(" \n", i);
        if (end == std::string::npos) end = statm->size();
        // A field that does not parse counts as 0 rather than being skipped, so the later fields
        // keep their positions.
        pages.push_back(parseUInt64(std::string_view(*statm).substr(i, end - i)).value_or(0));
        i = end + 1;
    }
    ProcessMemory memory;
    // A line with fewer than three fields yields zeros, not an absent result; absent means the
    // file could not be read. The footprint is held at 0 when shared exceeds resident, as the
    // unsigned subtraction would wrap.
    if (pages.size() >= 3) {
        memory.residentBytes = saturatingMultiply(pages[1], pageSize);
        memory.footprintBytes = saturatingMultiply(pages[1] > pages[2] ? pages[1] - pages[2] : 0, pageSize);
    }
    return memory;
}

// The name is never left empty: after displayName come the last part of the executable's path and
// then the pid as text.
std::optional<ProcessNaming> ProcSampleSource::naming(std::int32_t pid, const ProcessTimes& times) {
    ProcessNaming naming;
    if (times.kernelThread) {
        naming.name = times.comm.empty() ? std::to_string(pid) : times.comm;
        return naming;
    }
    naming.path = platform::readKernelLinkAt(procFolder(), inProcess(pid, "exe"));
    naming.name = procfs::displayName(procFolder(), inProcess(pid, ""), naming.path, times.comm);
    if (naming.name.empty())
        naming.name = naming.path ? std::string(platform::lastPathComponent(*naming.path)) : std::to_string(pid);
    return naming;
}

std::optional<std::string> ProcSampleSource::path(std::int32_t pid) const {
    return platform::readKernelLinkAt(procFolder(), inProcess(pid, "exe"));
}

// Reads comm itself, as there is no stat line at hand, and unlike naming() reports an empty name
// as absent instead of falling back to the path or pid.
std::optional<std::string> ProcSampleSource::name(std::int32_t pid) const {
    auto text = platform::readKernelFileAt(procFolder(), inProcess(pid, "comm"), 256);
    std::string comm = text ? std::string(trim(*text, "\n")) : std::string();
    auto name = procfs::displayName(procFolder(), inProcess(pid, ""), path(pid), comm);
    if (name.empty()) return std::nullopt;
    return name;
}

// For "app-gnome-org.gnome.Terminal-1234.scope" the prefix, the suffix and "-1234" are removed,
// leaving "gnome-org.gnome.Terminal". If that is not a known id, the part after the first dash,
// "org.gnome.Terminal", is tried. A service has no trailing number; there the text from '@' on is
// dropped.
std::optional<std::string> ProcSampleSource::desktopIdOfUnit(std::string_view unit,
                                                             const std::function<bool(const std::string&)>& known) {
    if (!startsWith(unit, "app-")) return std::nullopt;
    std::string_view body = unit.substr(4);
    if (endsWith(body, ".service")) {
        body.remove_suffix(8);
        if (auto at = body.find('@'); at != std::string_view::npos) body = body.substr(0, at);
    } else if (endsWith(body, ".scope")) {
        body.remove_suffix(6);
        // The cut comes before unescaping: a dash inside a part is written "\x2d" and must not be
        // taken for the separator in front of the number.
        auto dash = body.rfind('-');
        if (dash == std::string_view::npos) return std::nullopt;
        body = body.substr(0, dash);
    } else {
        return std::nullopt;
    }
    // The whole id is tried before a launcher is split off, so an application whose own id
    // contains a dash is not shortened by mistake.
    auto id = unescapeUnit(body);
    if (id.empty()) return std::nullopt;
    if (known(id)) return id;
    // "app-<launcher>-<id>": the launcher (gnome, kde, flatpak, ...) first.
    auto dash = id.find('-');
    if (dash != std::string::npos && known(id.substr(dash + 1))) return id.substr(dash + 1);
    return std::nullopt;
}

// Runs once, under the call_once in appInfo; both maps are only read after that, which is why they
// have no lock.
void ProcSampleSource::indexApplications() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& dir : dataDirs_) listDesktopFiles(dir + "/applications", "", files, 0);
    for (const auto& [id, path] : files) {
        if (byId_.count(id)) continue; // the more important folder came first
        auto entry = platform::readDesktopEntry(path);
        // An entry that cannot be read is not recorded, so one with the same id in a later folder
        // can still take its place.
        if (!entry) continue;
        DesktopApp app{id, path, entry->value("Name").value_or(id), std::nullopt};
        if (auto icon = entry->value("Icon")) app.iconPath = platform::findIconFile(*icon, dataDirs_);
        if (auto exec = entry->value("Exec")) {
            auto words = platform::splitExec(*exec);
            if (words && !words->empty())
                if (auto program = platform::resolveProgram(words->front())) {
                    // Links are resolved because appInfo looks programs up by the target of
                    // <pid>/exe, which is the real file and not a link to it.
                    auto resolved = platform::realPath(*program).value_or(*program);
                    // When several entries start the same program, the first one indexed keeps it.
                    // The id stored here is added to byId_ at the end of the same turn, so the
                    // byId_.at call in appInfo finds it.
                    idByProgram_.emplace(resolved, id);
                }
        }
        byId_.emplace(id, std::move(app));
    }
}

std::optional<std::string> ProcSampleSource::appUnit(std::int32_t pid) const {
    auto text = readRecord(procFolder(), inProcess(pid, "cgroup"), 8192);
    if (!text) return std::nullopt;
    for (auto line : lines(*text)) {
        // "0::/user.slice/.../app.slice/app-gnome-org.gnome.Terminal-1234.scope"
        auto colon = line.rfind(':');
        if (colon == std::string_view::npos) continue;
        auto path = line.substr(colon + 1);
        std::size_t start = 0;
        while (start < path.size()) {
            auto end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            auto component = path.substr(start, end - start);
            if (startsWith(component, "app-") && (endsWith(component, ".scope") || endsWith(component, ".service")))
                return std::string(component);
            start = end + 1;
        }
    }
    return std::nullopt;
}

// The unit is tried first, and the executable only when no unit leads to a known entry. The
// indexing must be finished before either lookup, and a concurrent first caller waits for it in
// call_once.
std::optional<RunningAppInfo> ProcSampleSource::appInfo(std::int32_t pid, const std::optional<std::string>& path) {
    std::call_once(indexed_, [this] { indexApplications(); });
    auto info = [](const DesktopApp& app, bool regular) {
        return RunningAppInfo{app.id, app.name, app.path, app.iconPath, regular};
    };
    // The parent is read only for a process that belongs to an application (most do not).
    auto parentOf = [&] {
        std::int32_t parent = 0;
        if (auto stat = readRecord(procFolder(), inProcess(pid, "stat"), 4096))
            if (auto line = platform::parseProcessStat(*stat)) parent = line->parentPid;
        return parent;
    };

    if (auto unit = appUnit(pid)) {
        auto id = desktopIdOfUnit(*unit, [this](const std::string& candidate) { return byId_.count(candidate) > 0; });
        if (id) {
            std::int32_t parent = parentOf();
            // With no readable parent, or one in another unit or in none, the process counts as
            // the application itself. A child started inside the same unit has a parent with an
            // equal unit name and is reported as a helper.
            return info(byId_.at(*id), parent <= 0 || appUnit(parent) != unit);
        }
    }
    if (path) {
        auto found = idByProgram_.find(*path);
        if (found != idByProgram_.end()) {
            std::int32_t parent = parentOf();
            auto parentPath = parent > 0 ? platform::readKernelLinkAt(procFolder(), inProcess(parent, "exe")) : std::nullopt;
            // Here the executable takes the unit's part: if pid 101 runs the same program as its
            // parent 100, then 101 is a helper, while 100, started by a shell, is the application.
            return info(byId_.at(found->second), parentPath != path);
        }
    }
    return std::nullopt;
}

// The source is held by reference and must outlive the sampler. The default clock is not affected
// by changes to the wall time; a replacement must also count in nanoseconds.
ProcessSampler::ProcessSampler(ProcessSampleSource& source, Sleep sleep, Uptime uptimeNanoseconds)
    : source_(source), sleep_(std::move(sleep)), uptime_(std::move(uptimeNanoseconds)) {
    if (!sleep_) sleep_ = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); };
    if (!uptime_)
        uptime_ = [] {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
            return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(now.tv_nsec);
        };
}

// Fills only the times and the reading time. Naming, application and memory stay empty until
// snapshot() needs them. A process that ends between the listing and its reading is left out.
std::unordered_map<std::int32_t, ProcessSampler::Seen> ProcessSampler::pass() {
    std::unordered_map<std::int32_t, Seen> seen;
    const auto now = uptime_();
    for (auto pid : source_.listPIDs()) {
        if (auto times = source_.times(pid)) {
            Seen& process = seen[pid];
            process.times = std::move(*times);
            process.readAt = now;
        }
    }
    return seen;
}

// Reuses the last pass or makes a new one, waits, then lists and reads again. With a 2 s window
// and a last pass 0.5 s old, only 1.5 s are waited. A clock that went back, or a window of zero or
// less, forces a new first pass.
ProcessSnapshot ProcessSampler::snapshot(std::chrono::nanoseconds window) {
    auto now = uptime_();
    auto windowNanoseconds = static_cast<std::uint64_t>(std::max<std::int64_t>(window.count(), 0));
    if (!lastPassAt_ || now < *lastPassAt_ || now - *lastPassAt_ >= windowNanoseconds) {
        last_ = pass();
        lastPassAt_ = now;
    }
    sleep_(window - std::chrono::nanoseconds(now - *lastPassAt_));
    auto t1 = uptime_();
    std::uint64_t elapsed = t1 > *lastPassAt_ ? t1 - *lastPassAt_ : 1;

    ProcessSnapshot snapshot;
    snapshot.windowSeconds = static_cast<double>(elapsed) / 1e9;
    // Needs naming and app to be filled already. Carried processes meet this because quiet is set
    // only after both have been read. The processor share is left at 0, which is right for a
    // carried process.
    auto usageOf = [](std::int32_t pid, const Seen& process) {
        ProcessUsage usage;
        usage.pid = pid;
        usage.name = process.naming->name;
        usage.path = process.naming->path;
        usage.app = *process.app;
        if (process.memory) {
            usage.residentBytes = process.memory->residentBytes;
            usage.footprintBytes = process.memory->footprintBytes;
        }
        usage.startTime = process.times.startTime;
        return usage;
    };
    std::unordered_map<std::int32_t, Seen> current;
    for (auto pid : source_.listPIDs()) {
        auto found = last_.find(pid);
        // An interval of 1 never carries a process over. With 4, the passes after a reading raise
        // unreadPasses to 1, 2 and 3, and the fourth reads again. readAt is not touched meanwhile,
        // so that reading divides by the whole time gone by.
        if (found != last_.end() && found->second.quiet && found->second.unreadPasses + 1 < found->second.quietInterval) {
            Seen& carried = current[pid] = std::move(found->second);
            ++carried.unreadPasses;
            snapshot.processes.push_back(usageOf(pid, carried));
            continue;
        }
        auto times = source_.times(pid);
        if (!times) continue;
        Seen& after = current[pid];
        after.times = std::move(*times);
        after.readAt = t1;
        // A process not seen before is stored without being listed: there is no earlier processor
        // time to subtract. The next snapshot can count it.
        if (found == last_.end()) continue;
        Seen& before = found->second;
        // The pid now names another process, or the same one under a new comm. It is treated as
        // newly seen and inherits nothing.
        if (after.times.comm != before.times.comm || after.times.startTime != before.times.startTime) continue;
        // The same process: what was read of it once stands.
        after.naming = std::move(before.naming);
        // The outer optional tells whether the application was looked up, the inner one whether
        // there is one. An empty inner value is therefore kept too, and processes without an
        // application are not looked up again.
        after.app = std::move(before.app);
        after.memory = before.memory;
        after.memoryPages = before.memoryPages;
        if (!after.naming) {
            after.naming = source_.naming(pid, after.times);
            if (!after.naming) continue; // ended meanwhile
        }
        // A kernel thread belongs to no application.
        if (!after.app)
            after.app = after.times.kernelThread ? std::nullopt : source_.appInfo(pid, after.naming->path);
        if (after.times.kernelThread) {
            after.memory = ProcessMemory{};
        } else if (!after.memory || !after.times.residentPages || after.memoryPages != after.times.residentPages) {
            after.memory = source_.memory(pid);
            // The page count is stored only with a successful reading; after a failed one the
            // memory is absent and the next reading tries again.
            after.memoryPages = after.memory ? after.times.residentPages : std::nullopt;
        }

        // Over the time since this process was last read: the window, or longer for a quiet one.
        const std::uint64_t since = t1 > before.readAt ? t1 - before.readAt : 1;
        ProcessUsage usage = usageOf(pid, after);
        auto used = after.times.cpuTimeNanoseconds > before.times.cpuTimeNanoseconds
                        ? after.times.cpuTimeNanoseconds - before.times.cpuTimeNanoseconds
                        : 0;
        // Both figures are nanoseconds: 500 ms of processor time within 250 ms is 200 %, two full
        // cores.
        usage.cpuPercent = static_cast<double>(used) / static_cast<double>(since) * 100.0;
        // A source that gives no resident pages never has quiet processes, since unchanged memory
        // could not be told from unknown.
        after.quiet = used == 0 && after.times.residentPages && after.times.residentPages == before.times.residentPages;
        if (after.quiet)
            after.quietInterval =
                before.quiet ? std::min(before.quietInterval * 2, longestQuietPasses_) : quietPasses_;
        const auto& energyAfter = after.times.energyNanojoules;
        const auto& energyBefore = before.times.energyNanojoules;
        // Nanojoules per nanosecond are watts, so no scaling is needed. The power stays absent
        // when either reading lacks energy or the counter went back.
        if (energyAfter && energyBefore && *energyAfter >= *energyBefore)
            usage.averagePowerWatts = static_cast<double>(*energyAfter - *energyBefore) / static_cast<double>(since);
        snapshot.processes.push_back(std::move(usage));
    }
    // Entries of last_ have been moved from by now and must be replaced as a whole. This also
    // forgets processes that are no longer listed.
    last_ = std::move(current);
    lastPassAt_ = t1;
    return snapshot;
}

// The checks before the pidfd is opened answer notAnApplication, also for a pid that no longer
// exists or no longer matches the expected identity. From the opening on, a failure answers
// refused.
QuitOutcome RunningApplicationTerminator::quit(std::int32_t pid, bool force,
                                               const std::optional<ProcessIdentity>& expected) {
    if (pid == static_cast<std::int32_t>(::getpid())) return QuitOutcome::isSelf;
    auto seen = source_.sample(pid);
    if (!seen) return QuitOutcome::notAnApplication;
    if (expected && (expected->name != seen->name || expected->startTime != seen->startTime))
        return QuitOutcome::notAnApplication;
    // Helper processes are turned down as well: only the process that appInfo marks as the
    // application itself may be signalled.
    auto app = source_.appInfo(pid, seen->path);
    if (!app || !app->isRegularApp) return QuitOutcome::notAnApplication;

#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) return QuitOutcome::refused;
    platform::FileDescriptor pidfd(static_cast<int>(fd));
    // The pidfd holds this process from here on; if the pid was reused between the look and
    // the open, the executable or the start time differ.
    auto now = source_.sample(pid);
    if (!now || now->startTime != seen->startTime || now->path != seen->path || now->name != seen->name)
        return QuitOutcome::refused;
    // If the process ended after the second sample, the call fails instead of reaching a new owner
    // of the pid, because the pidfd stays bound to the old one.
    if (::syscall(SYS_pidfd_send_signal, pidfd.get(), force ? SIGKILL : SIGTERM, nullptr, 0) != 0)
        return QuitOutcome::refused;
    return QuitOutcome::requested;
#else
    (void)force;
    // Without pidfd support nothing is signalled; there is no fallback to a plain kill by pid,
    // which could hit a process that has since taken the number.
    return QuitOutcome::refused;
#endif
}

} // namespace daziru::maintenance
