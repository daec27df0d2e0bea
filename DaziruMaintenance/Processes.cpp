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
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <unordered_map>

namespace daziru::maintenance {

using namespace tooltext;

namespace {

constexpr auto quitNames = std::to_array<std::string_view>({"requested", "refused", "notAnApplication", "isSelf"});

std::uint64_t toNanoseconds(std::uint64_t ticks, double factor) {
    double value = static_cast<double>(ticks) * factor;
    if (!(value < 1.8e19)) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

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

ProcSampleSource::ProcSampleSource(std::string procRoot, std::optional<std::vector<std::string>> dataDirs)
    : ticksToNanoseconds([] {
          long ticks = ::sysconf(_SC_CLK_TCK);
          return ticks > 0 ? 1e9 / static_cast<double>(ticks) : 1e7;
      }()),
      procRoot_(std::move(procRoot)), procFd_(::open(procRoot_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (dataDirs) {
        dataDirs_ = std::move(*dataDirs);
    } else {
        dataDirs_.push_back(platform::xdgDataHome());
        for (const auto& dir : platform::xdgDataDirs()) dataDirs_.push_back(dir);
    }
}

ProcSampleSource::~ProcSampleSource() {
    if (procFd_ >= 0) ::close(procFd_);
}

std::string ProcSampleSource::inProcess(std::int32_t pid, std::string_view leaf) const {
    std::string path = procFd_ >= 0 ? std::string() : procRoot_ + "/";
    path.append(std::to_string(pid));
    if (!leaf.empty()) path.append(1, '/').append(leaf);
    return path;
}

int ProcSampleSource::procFolder() const { return procFd_ >= 0 ? procFd_ : AT_FDCWD; }

std::vector<std::int32_t> ProcSampleSource::listPIDs() { return procfs::listPids(procRoot_); }

std::optional<ProcessSample> ProcSampleSource::sample(std::int32_t pid) {
    auto stat = readRecord(procFolder(), inProcess(pid, "stat"), 4096);
    if (!stat) return std::nullopt;
    auto line = platform::parseProcessStat(*stat);
    if (!line) return std::nullopt;
    ProcessSample sample;
    sample.pid = pid;
    sample.parentPid = line->parentPid;
    sample.cpuTimeNanoseconds = toNanoseconds(saturatingAdd(line->userTicks, line->systemTicks), ticksToNanoseconds);
    sample.startTime = line->startTime;
    if (line->flags & platform::kKernelThreadFlag) {
        // No executable, command line or memory of its own to read: its name is its comm.
        sample.name = line->name.empty() ? std::to_string(pid) : line->name;
        return sample;
    }
    sample.path = platform::readKernelLinkAt(procFolder(), inProcess(pid, "exe"));
    sample.name = procfs::displayName(procFolder(), inProcess(pid, ""), sample.path, line->name);
    if (sample.name.empty())
        sample.name = sample.path ? std::string(platform::lastPathComponent(*sample.path)) : std::to_string(pid);
    static const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (auto statm = readRecord(procFolder(), inProcess(pid, "statm"), 512)) {
        std::vector<std::uint64_t> pages;
        std::size_t i = 0;
        while (i < statm->size() && pages.size() < 3) {
            auto end = statm->find_first_of(" \n", i);
            if (end == std::string::npos) end = statm->size();
            pages.push_back(parseUInt64(std::string_view(*statm).substr(i, end - i)).value_or(0));
            i = end + 1;
        }
        if (pages.size() >= 3) {
            sample.residentBytes = saturatingMultiply(pages[1], pageSize);
            sample.footprintBytes = saturatingMultiply(pages[1] > pages[2] ? pages[1] - pages[2] : 0, pageSize);
        }
    }
    return sample;
}

std::optional<std::string> ProcSampleSource::path(std::int32_t pid) const {
    return platform::readKernelLinkAt(procFolder(), inProcess(pid, "exe"));
}

std::optional<std::string> ProcSampleSource::name(std::int32_t pid) const {
    auto text = platform::readKernelFileAt(procFolder(), inProcess(pid, "comm"), 256);
    std::string comm = text ? std::string(trim(*text, "\n")) : std::string();
    auto name = procfs::displayName(procFolder(), inProcess(pid, ""), path(pid), comm);
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> ProcSampleSource::desktopIdOfUnit(std::string_view unit,
                                                             const std::function<bool(const std::string&)>& known) {
    if (!startsWith(unit, "app-")) return std::nullopt;
    std::string_view body = unit.substr(4);
    if (endsWith(body, ".service")) {
        body.remove_suffix(8);
        if (auto at = body.find('@'); at != std::string_view::npos) body = body.substr(0, at);
    } else if (endsWith(body, ".scope")) {
        body.remove_suffix(6);
        auto dash = body.rfind('-');
        if (dash == std::string_view::npos) return std::nullopt;
        body = body.substr(0, dash);
    } else {
        return std::nullopt;
    }
    auto id = unescapeUnit(body);
    if (id.empty()) return std::nullopt;
    if (known(id)) return id;
    // "app-<launcher>-<id>": the launcher (gnome, kde, flatpak, ...) first.
    auto dash = id.find('-');
    if (dash != std::string::npos && known(id.substr(dash + 1))) return id.substr(dash + 1);
    return std::nullopt;
}

void ProcSampleSource::indexApplications() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& dir : dataDirs_) listDesktopFiles(dir + "/applications", "", files, 0);
    for (const auto& [id, path] : files) {
        if (byId_.count(id)) continue; // the more important folder came first
        auto entry = platform::readDesktopEntry(path);
        if (!entry) continue;
        DesktopApp app{id, path, entry->value("Name").value_or(id), std::nullopt};
        if (auto icon = entry->value("Icon")) app.iconPath = platform::findIconFile(*icon, dataDirs_);
        if (auto exec = entry->value("Exec")) {
            auto words = platform::splitExec(*exec);
            if (words && !words->empty())
                if (auto program = platform::resolveProgram(words->front())) {
                    auto resolved = platform::realPath(*program).value_or(*program);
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
            return info(byId_.at(*id), parent <= 0 || appUnit(parent) != unit);
        }
    }
    if (path) {
        auto found = idByProgram_.find(*path);
        if (found != idByProgram_.end()) {
            std::int32_t parent = parentOf();
            auto parentPath = parent > 0 ? platform::readKernelLinkAt(procFolder(), inProcess(parent, "exe")) : std::nullopt;
            return info(byId_.at(found->second), parentPath != path);
        }
    }
    return std::nullopt;
}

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

ProcessSnapshot ProcessSampler::snapshot(std::chrono::nanoseconds window) {
    auto t0 = uptime_();
    std::unordered_map<std::int32_t, ProcessSample> first;
    for (auto pid : source_.listPIDs())
        if (auto sample = source_.sample(pid)) first[pid] = std::move(*sample);
    sleep_(window);
    auto t1 = uptime_();
    std::uint64_t elapsed = t1 > t0 ? t1 - t0 : 1;

    ProcessSnapshot snapshot;
    snapshot.windowSeconds = static_cast<double>(elapsed) / 1e9;
    for (auto pid : source_.listPIDs()) {
        auto before = first.find(pid);
        if (before == first.end()) continue;
        auto after = source_.sample(pid);
        if (!after || after->name != before->second.name || after->startTime != before->second.startTime) continue;
        ProcessUsage usage;
        usage.pid = pid;
        usage.name = after->name;
        usage.path = after->path;
        usage.app = source_.appInfo(pid, after->path);
        auto used = after->cpuTimeNanoseconds > before->second.cpuTimeNanoseconds
                        ? after->cpuTimeNanoseconds - before->second.cpuTimeNanoseconds
                        : 0;
        usage.cpuPercent = static_cast<double>(used) / static_cast<double>(elapsed) * 100.0;
        usage.residentBytes = after->residentBytes;
        usage.footprintBytes = after->footprintBytes;
        usage.startTime = after->startTime;
        if (after->energyNanojoules && before->second.energyNanojoules &&
            *after->energyNanojoules >= *before->second.energyNanojoules)
            usage.averagePowerWatts = static_cast<double>(*after->energyNanojoules - *before->second.energyNanojoules) /
                                      static_cast<double>(elapsed);
        snapshot.processes.push_back(std::move(usage));
    }
    return snapshot;
}

QuitOutcome RunningApplicationTerminator::quit(std::int32_t pid, bool force,
                                               const std::optional<ProcessIdentity>& expected) {
    if (pid == static_cast<std::int32_t>(::getpid())) return QuitOutcome::isSelf;
    auto seen = source_.sample(pid);
    if (!seen) return QuitOutcome::notAnApplication;
    if (expected && (expected->name != seen->name || expected->startTime != seen->startTime))
        return QuitOutcome::notAnApplication;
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
    if (::syscall(SYS_pidfd_send_signal, pidfd.get(), force ? SIGKILL : SIGTERM, nullptr, 0) != 0)
        return QuitOutcome::refused;
    return QuitOutcome::requested;
#else
    (void)force;
    return QuitOutcome::refused;
#endif
}

} // namespace daziru::maintenance
