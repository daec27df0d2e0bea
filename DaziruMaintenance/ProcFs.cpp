/*
 * Reads process details from a /proc tree whose root the caller names. The overloads taking a
 * process id build the process folder's path and pass it on to the folder-based ones, which do the
 * work. A process may end between two calls, so a failed read gives an empty value instead of an
 * error.
 */
#include "DaziruMaintenance/ProcFs.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/KernelFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace daziru::maintenance::procfs {

std::vector<std::int32_t> listPids(const std::string& procRoot) { return platform::listProcessIds(procRoot); }

std::optional<std::string> executable(const std::string& procRoot, std::int32_t pid) {
    return platform::processExecutable(procRoot, pid);
}

std::vector<std::string> commandLine(const std::string& procRoot, std::int32_t pid) {
    return commandLine(AT_FDCWD, procRoot + "/" + std::to_string(pid));
}

std::vector<std::string> commandLine(int procFolder, const std::string& processFolder) {
    std::vector<std::string> words;
    auto text = platform::readKernelFileAt(procFolder, processFolder + "/cmdline", 1 << 16);
    // An unreadable file and an empty one, as kernel threads have, both give an empty list.
    if (!text) return words;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\0', start);
        // The last word may lack its NUL. "sh\0-c\0" gives two words with no empty one at the end,
        // while empty arguments in between are kept.
        if (end == std::string::npos) end = text->size();
        words.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string displayName(const std::string& procRoot, std::int32_t pid, const std::optional<std::string>& executable,
                        const std::string& comm) {
    return displayName(AT_FDCWD, procRoot + "/" + std::to_string(pid), executable, comm);
}

std::string displayName(int procFolder, const std::string& processFolder, const std::optional<std::string>& executable,
                        const std::string& comm) {
    auto lastComponent = [](std::string_view path) {
        auto slash = path.rfind('/');
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    };
    if (executable && !executable->empty()) {
        std::string_view path = *executable;
        constexpr std::string_view deleted = " (deleted)";
        if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
        // "/usr/bin/foo (deleted)" gives "foo". A path that ends in a slash has no last component,
        // and the command line is tried next.
        if (auto name = lastComponent(path); !name.empty()) return name;
    }
    auto words = commandLine(procFolder, processFolder);
    if (!words.empty() && !words.front().empty()) {
        const std::string& first = words.front();
        // A program that rewrote its title ("sshd: alice@pts/0") keeps it whole.
        if (first.find(' ') == std::string::npos && first.find('/') != std::string::npos) {
            if (auto name = lastComponent(first); !name.empty()) return name;
        }
        // Reached by words without a slash, such as "-bash", and by rewritten titles.
        return first;
    }
    return comm;
}

std::optional<std::uint32_t> owner(const std::string& procRoot, std::int32_t pid) {
    struct stat info {};
    // Fails as well when the process has ended since it was listed.
    if (::stat((procRoot + "/" + std::to_string(pid)).c_str(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

} // namespace daziru::maintenance::procfs
