#include "DaziruMaintenance/ProcFs.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/KernelFiles.h"

#include <sys/stat.h>

namespace daziru::maintenance::procfs {

std::vector<std::int32_t> listPids(const std::string& procRoot) { return platform::listProcessIds(procRoot); }

std::optional<std::string> executable(const std::string& procRoot, std::int32_t pid) {
    return platform::processExecutable(procRoot, pid);
}

std::vector<std::string> commandLine(const std::string& procRoot, std::int32_t pid) {
    std::vector<std::string> words;
    auto text = tooltext::readFile(procRoot + "/" + std::to_string(pid) + "/cmdline", 1 << 16);
    if (!text) return words;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        words.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::optional<std::uint32_t> owner(const std::string& procRoot, std::int32_t pid) {
    struct stat info {};
    if (::stat((procRoot + "/" + std::to_string(pid)).c_str(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

} // namespace daziru::maintenance::procfs
