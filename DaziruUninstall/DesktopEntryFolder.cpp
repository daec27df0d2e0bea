#include "DaziruUninstall/DesktopEntryFolder.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/IconThemes.h"

#include <sys/stat.h>

#include <algorithm>

namespace daziru::uninstall {

bool ApplicationEntry::isShown() const {
    return entry.boolean("NoDisplay") != true && entry.boolean("Hidden") != true;
}

std::string ApplicationEntry::name(const std::vector<std::string>& locales) const {
    auto value = entry.localizedValue("Name", locales);
    return value && !value->empty() ? *value : id;
}

namespace {

std::string_view baseName(std::string_view word) {
    const auto slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

} // namespace

bool isInterpreterWord(std::string_view word) {
    const std::string_view name = baseName(word);
    for (const std::string_view interpreter : {"sh", "bash", "dash", "zsh", "perl", "ruby", "node", "gjs", "java",
                                               "mono", "wine"}) {
        if (name == interpreter) return true;
    }
    return name.starts_with("python");
}

std::string withHomeSpelledOut(const std::string& word, const std::string& home) {
    if (home.empty()) return word;
    for (const std::string_view prefix : {"${HOME}", "$HOME", "~"}) {
        if (word == prefix) return home;
        if (word.starts_with(prefix) && word.size() > prefix.size() && word[prefix.size()] == '/') {
            return home + word.substr(prefix.size());
        }
    }
    return word;
}

namespace {

// Words that start another program: what they start is the program the entry stands for.
bool isLauncher(std::string_view word) {
    const std::string_view name = baseName(word);
    return name == "env" || name == "pkexec" || name == "sudo" || isInterpreterWord(word);
}

// The words of Exec, and where the program's word is among them; whether an interpreter came
// before it.
struct ProgramAt {
    std::vector<std::string> words;
    std::size_t index = 0;
    bool interpreted = false;
};

std::optional<ProgramAt> programAt(const platform::DesktopEntry& entry) {
    const auto exec = entry.value("Exec");
    if (!exec) return std::nullopt;
    auto words = platform::splitExec(*exec);
    if (!words) return std::nullopt;
    ProgramAt at{std::move(*words), 0, false};
    while (at.index < at.words.size() && isLauncher(at.words[at.index])) {
        at.interpreted = at.interpreted || isInterpreterWord(at.words[at.index]);
        ++at.index;
        // The launcher's options and environment assignments.
        while (at.index < at.words.size() &&
               (at.words[at.index].starts_with("-") || at.words[at.index].find('=') != std::string::npos)) {
            ++at.index;
        }
    }
    if (at.index >= at.words.size()) return std::nullopt;
    return at;
}

} // namespace

std::optional<std::string> ApplicationEntry::program(const std::string& home) const {
    const auto word = programWord();
    if (!word) return std::nullopt;
    return platform::resolveProgram(withHomeSpelledOut(*word, home));
}

std::optional<std::string> ApplicationEntry::programWord() const {
    auto at = programAt(entry);
    if (!at) return std::nullopt;
    return std::move(at->words[at->index]);
}

bool ApplicationEntry::runsThroughInterpreter() const {
    const auto at = programAt(entry);
    return at && at->interpreted;
}

std::optional<std::string> ApplicationEntry::iconFile(const IconThemes& themes,
                                                     const std::vector<std::string>& dataFolders) const {
    const auto icon = entry.value("Icon");
    if (!icon || icon->empty()) return std::nullopt;
    if (icon->front() != '/') {
        if (auto themed = themes.find(*icon)) return themed;
    }
    return platform::findIconFile(*icon, dataFolders);
}

void ApplicationEntry::addIconName(std::vector<std::string>& names) const {
    const auto icon = entry.value("Icon");
    if (!icon || icon->empty() || std::find(names.begin(), names.end(), *icon) != names.end()) return;
    names.push_back(*icon);
}

std::vector<ApplicationEntry> readApplicationEntries(const std::string& folder, const std::string& linkRoot) {
    std::vector<ApplicationEntry> entries;
    if (folder.empty()) return entries;
    auto children = FileSystemHelpers::children(folder);
    std::sort(children.begin(), children.end());
    const std::string root = linkRoot.empty() ? std::string() : FileSystemHelpers::resolvingSymlinks(linkRoot);
    for (const auto& path : children) {
        const std::string fileName = FileSystemHelpers::lastPathComponent(path);
        if (!fileName.ends_with(".desktop") || fileName.size() <= 8) continue;
        std::string readFrom = path;
        struct stat info {};
        if (!root.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            readFrom = FileSystemHelpers::resolvingSymlinks(path);
            if (!platform::isStrictlyInside(readFrom, root)) continue;
        }
        auto text = platform::readOutsideFile(readFrom, 1 << 20);
        if (!text) continue;
        auto entry = platform::parseDesktopEntry(*text);
        if (!entry || entry->value("Type").value_or("Application") != "Application") continue;
        entries.push_back({path, fileName.substr(0, fileName.size() - 8), std::move(*entry)});
    }
    return entries;
}

} // namespace daziru::uninstall
