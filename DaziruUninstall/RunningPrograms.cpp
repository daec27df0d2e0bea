/*
 * Matches running processes to an installed application. A scan walks the proc tree once and
 * copies each process's executable path, arguments, cgroup text and AppImage path; the matching
 * then works on those copies and touches the disk only to resolve links. The result is therefore
 * as old as the scan: a pid in it may have ended since.
 */
#include "DaziruUninstall/RunningPrograms.h"

#include "DaziruUninstall/FileSystemHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace daziru::uninstall {

namespace {

// The limit is tested before each read, so the text can exceed it by up to one buffer. Reading
// goes on until nothing comes back, because proc files report no useful size beforehand. A file
// that can't be opened gives the same empty text as an empty one.
std::string readSmall(const std::string& path, std::size_t limit = 1 << 16) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    std::array<char, 4096> buffer{};
    while (text.size() < limit) {
        const auto got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// A NUL ends a part instead of separating two, so "a\0b\0" gives "a" and "b" with no empty third.
// Empty parts in between are kept, so later arguments hold their positions.
std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Whether a word of the process's command line is the program (as given or resolved).
bool isProgram(const std::string& word, const std::string& program) {
    // A relative word depends on the working directory of its own process, which the scan doesn't
    // record.
    if (word.empty() || word.front() != '/') return false;
    return word == program || FileSystemHelpers::resolvingSymlinks(word) == program;
}

} // namespace

RunningPrograms RunningPrograms::scan(const std::string& procRoot) {
    RunningPrograms found;
    if (procRoot.empty()) return found;
    DIR* folder = ::opendir(procRoot.c_str());
    if (folder == nullptr) return found;
    const uid_t user = ::getuid();
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // Only the all-digit folders are processes; the test also keeps std::stol below from
        // throwing on names such as "self".
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const std::string base = procRoot + "/" + name;
        struct stat info {};
        // A process that ended since readdir fails the stat and is skipped like another user's.
        if (::stat(base.c_str(), &info) != 0 || info.st_uid != user) continue;
        Process process;
        process.pid = static_cast<pid_t>(std::stol(name));
        if (process.pid == self) continue;
        std::array<char, 4096> link{};
        // readlink writes no terminator, so the returned length sets the end. When it fails, the
        // executable stays empty and the process can still match by its arguments.
        const auto length = ::readlink((base + "/exe").c_str(), link.data(), link.size() - 1);
        if (length > 0) process.executable.assign(link.data(), static_cast<std::size_t>(length));
        // A replaced program reads "(deleted)" after its path.
        if (process.executable.ends_with(" (deleted)")) process.executable.resize(process.executable.size() - 10);
        process.arguments = splitNul(readSmall(base + "/cmdline"));
        if (process.arguments.empty()) continue; // kernel threads and zombies
        process.cgroup = readSmall(base + "/cgroup");
        for (const auto& variable : splitNul(readSmall(base + "/environ", 1 << 20))) {
            if (variable.starts_with("APPIMAGE=")) process.appImage = variable.substr(9);
        }
        found.processes.push_back(std::move(process));
    }
    ::closedir(folder);
    return found;
}

// The source's own sign is tried first; without a match, every source falls back to comparing
// program paths.
std::vector<pid_t> RunningPrograms::pidsOf(const InstalledApp& app) const {
    std::vector<pid_t> pids;
    const std::string identifier = app.bundleIdentifier.value_or("");
    // /usr/bin/vim runs as /usr/bin/vim.basic through its alternatives links.
    std::vector<std::string> resolved;
    for (const auto& program : app.programs) resolved.push_back(FileSystemHelpers::resolvingSymlinks(program));
    for (const auto& process : processes) {
        bool match = false;
        switch (app.source) {
        case AppSource::flatpak:
            // The closing "-" ends the identifier: "org.example.App" must not match the scope of
            // "org.example.AppTwo". The "." and "/" after a snap's name do the same.
            match = !identifier.empty() && contains(process.cgroup, "app-flatpak-" + identifier + "-");
            break;
        case AppSource::snap:
            match = !identifier.empty() && (contains(process.cgroup, "snap." + identifier + ".") ||
                                            process.executable.starts_with("/snap/" + identifier + "/"));
            break;
        case AppSource::appImage:
            // An AppImage's program usually runs from a mount, so its executable path isn't the
            // image file; the inherited variable still names it.
            match = process.appImage == app.url || process.executable == app.url;
            break;
        case AppSource::bundle:
        case AppSource::package:
        case AppSource::homeEntry:
            break;
        }
        if (!match) {
            // The index pairs each program with its resolved path. Taking the first argument
            // relies on the scan having dropped processes without arguments.
            for (std::size_t i = 0; i < app.programs.size(); ++i) {
                const std::string& program = app.programs[i];
                // The executable itself, or a script handed to an interpreter.
                if (process.executable == program || process.executable == resolved[i] ||
                    isProgram(process.arguments.front(), program) ||
                    (process.arguments.size() > 1 && isProgram(process.arguments[1], program))) {
                    match = true;
                    break;
                }
            }
        }
        if (match) pids.push_back(process.pid);
    }
    return pids;
}

} // namespace daziru::uninstall
