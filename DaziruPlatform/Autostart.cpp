/*
 * Collects the desktop entry files that take effect at login and answers questions about each one.
 * readAutostartEntries walks the user's folder and then the system ones, keeps the first file of
 * each name, and stores either its parsed entry or the fault that stopped it. The other methods
 * read that stored entry on demand: program builds on arguments, which splits the Exec value.
 */
#include "DaziruPlatform/Autostart.h"

#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/XdgFolders.h"

#include <algorithm>
#include <set>

namespace daziru::platform {

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The strict size test leaves out a file called just ".desktop", so a kept name still has
// characters once the suffix is cut off.
std::vector<std::string> filesEndingIn(const std::string& folder, std::string_view suffix) {
    std::vector<std::string> names;
    for (auto& name : sortedFolderEntries(folder))
        if (name.size() > suffix.size() && endsWith(name, suffix)) names.push_back(std::move(name));
    return names;
}

} // namespace

AutostartFolders AutostartFolders::standard() {
    AutostartFolders folders;
    folders.user = xdgConfigHome() + "/autostart";
    for (const auto& dir : xdgConfigDirs()) folders.system.push_back(dir + "/autostart");
    return folders;
}

std::string AutostartEntry::name() const {
    if (auto value = entry.value("Name"); value && !value->empty()) return *value;
    // Relies on fileName ending in ".desktop", as readAutostartEntries ensures.
    return fileName.substr(0, fileName.size() - std::string_view(".desktop").size());
}

std::vector<std::string> AutostartEntry::arguments() const {
    auto exec = entry.value("Exec");
    if (!exec) return {};
    return splitExec(*exec).value_or(std::vector<std::string>{});
}

std::optional<std::string> AutostartEntry::program() const {
    auto words = arguments();
    if (words.empty()) return std::nullopt;
    return resolveProgram(words.front());
}

bool AutostartEntry::isDisabled() const {
    // Both comparisons are against an optional, so a missing key or a value that is no Boolean
    // matches neither and the entry stays enabled.
    return entry.boolean("Hidden") == true || entry.boolean("X-GNOME-Autostart-enabled") == false;
}

std::vector<AutostartEntry> readAutostartEntries(const AutostartFolders& folders) {
    std::vector<AutostartEntry> entries;
    std::set<std::string> seen;
    auto readFolder = [&](const std::string& folder, bool user) {
        if (folder.empty()) return;
        for (const auto& name : filesEndingIn(folder, ".desktop")) {
            // The name is claimed before the file is read, so a user file that is unreadable or
            // hidden still masks the system file.
            if (!seen.insert(name).second) continue;
            AutostartEntry entry;
            entry.path = folder + "/" + name;
            entry.fileName = name;
            entry.isUserFile = user;
            auto text = readStartupFile(entry.path);
            auto parsed = text ? parseDesktopEntry(*text) : std::nullopt;
            if (parsed)
                entry.entry = std::move(*parsed);
            else
                entry.fault = text ? StartupFileFault::noEntryGroup : text.error();
            entries.push_back(std::move(entry));
        }
    };
    readFolder(folders.user, true);
    for (const auto& folder : folders.system) readFolder(folder, false);
    return entries;
}

} // namespace daziru::platform
