/*
 * Turns the .desktop files of folders into application entries and works out from an entry's Exec
 * line which program it starts. Launchers and interpreters are stepped over, and a shell's command
 * line is parsed like a wrapper script, before the word found is resolved to a path. Folders can
 * also be kept as a reading that stamps each folder and file: taking it again returns the earlier
 * object while its stamps hold, and otherwise makes a new one that copies the entries of unchanged
 * files and parses the rest.
 */
#include "DaziruUninstall/DesktopEntryFolder.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/IconThemes.h"
#include "DaziruUninstall/WrapperScript.h"

#include "DaziruPlatform/AccessTimes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace daziru::uninstall {

bool ApplicationEntry::isShown() const {
    return entry.boolean("NoDisplay") != true && entry.boolean("Hidden") != true;
}

std::string ApplicationEntry::name(const std::vector<std::string>& locales) const {
    auto value = entry.localizedValue("Name", locales);
    // An empty name is treated like a missing one, so the result falls back to the id, the file
    // name without its extension.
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
    // A prefix match, unlike the exact names above, so that "python3" and "/usr/bin/python3.11"
    // count too.
    return name.starts_with("python");
}

std::string withHomeSpelledOut(const std::string& word, const std::string& home) {
    if (home.empty()) return word;
    for (const std::string_view prefix : {"${HOME}", "$HOME", "~"}) {
        if (word == prefix) return home;
        // The slash after the prefix keeps longer names apart: with home "/home/u", "~/apps/x"
        // becomes "/home/u/apps/x", while "~other/x" and "$HOMEDIR/x" stay as they are.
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

bool isShellWord(std::string_view word) {
    const std::string_view name = baseName(word);
    return name == "sh" || name == "bash" || name == "dash" || name == "zsh";
}

// `home`: for what a shell's command line spells from the home (empty: such a program is unknown).
std::optional<ProgramAt> programAt(const platform::DesktopEntry& entry, const std::string& home) {
    const auto exec = entry.value("Exec");
    if (!exec) return std::nullopt;
    auto words = platform::splitExec(*exec);
    if (!words) return std::nullopt;
    ProgramAt at{std::move(*words), 0, false};
    // Launchers can follow one another, hence the loop. In "env LANG=C python3 -u /opt/x/main.py"
    // the first pass skips words 0 and 1, the second marks the entry as interpreted and skips 2
    // and 3, and the index stops at 4, the script.
    while (at.index < at.words.size() && isLauncher(at.words[at.index])) {
        // A shell given a command line ("sh -c 'cd ~/apps/x && ./x'") runs the program that line
        // starts, read as a wrapper script is: a program, not source.
        if (isShellWord(at.words[at.index]) && at.index + 1 < at.words.size() && at.words[at.index + 1] == "-c") {
            if (at.index + 2 >= at.words.size()) return std::nullopt;
            // The command line in single quotes ("sh -c 'cd ~/x && ./x'"), as a shell reads it.
            if (at.words[at.index + 2].starts_with('\'')) {
                // The first split left the quote mark in the word, so Exec is split again with
                // single quotes honoured. The words before the command line must come out the
                // same, otherwise the index would point at a different word.
                const auto quoted = platform::splitExec(*exec, true);
                if (!quoted || quoted->size() <= at.index + 2 ||
                    !std::equal(at.words.begin(), at.words.begin() + std::ptrdiff_t(at.index + 2), quoted->begin())) {
                    return std::nullopt;
                }
                at.words = std::move(*quoted);
            }
            const auto started = WrapperScript::parse("#!/bin/sh\n" + at.words[at.index + 2], home);
            if (!started || !started->path) return std::nullopt;
            // The path replaces all the words and stands at index 0; `interpreted` is false here
            // even if an interpreter came before the shell.
            return ProgramAt{{*started->path}, 0, false};
        }
        at.interpreted = at.interpreted || isInterpreterWord(at.words[at.index]);
        ++at.index;
        // The launcher's options and environment assignments.
        while (at.index < at.words.size() &&
               (at.words[at.index].starts_with("-") || at.words[at.index].find('=') != std::string::npos)) {
            ++at.index;
        }
    }
    // A launcher with nothing after it, such as a bare "python3", names no program.
    if (at.index >= at.words.size()) return std::nullopt;
    return at;
}

} // namespace

std::optional<std::string> ApplicationEntry::program(const std::string& home) const {
    const auto word = programWord(home);
    if (!word) return std::nullopt;
    // The home is filled in before the lookup, as the word may still be spelled with "~" or
    // "$HOME".
    return platform::resolveProgram(withHomeSpelledOut(*word, home));
}

std::optional<std::string> ApplicationEntry::programWord(const std::string& home) const {
    auto at = programAt(entry, home);
    if (!at) return std::nullopt;
    return std::move(at->words[at->index]);
}

bool ApplicationEntry::runsThroughInterpreter() const {
    // The empty home cannot change the answer: a shell's "-c" line gives false whether or not it
    // can be parsed, and nothing else in the search uses the home.
    const auto at = programAt(entry, {});
    return at && at->interpreted;
}

std::optional<std::string> ApplicationEntry::iconFile(const IconThemes& themes,
                                                     const std::vector<std::string>& dataFolders) const {
    const auto icon = entry.value("Icon");
    if (!icon || icon->empty()) return std::nullopt;
    // An absolute Icon is a file, not a name to look up in a theme, so it goes straight to the
    // fallback.
    if (icon->front() != '/') {
        if (auto themed = themes.find(*icon)) return themed;
    }
    return platform::findIconFile(*icon, dataFolders);
}

void ApplicationEntry::addIconName(std::vector<std::string>& names) const {
    const auto icon = entry.value("Icon");
    // Each name is kept once, in the order first met, so several entries of one application can
    // add to the same list.
    if (!icon || icon->empty() || std::find(names.begin(), names.end(), *icon) != names.end()) return;
    names.push_back(*icon);
}

namespace {

// The entry a desktop file's text holds when it is an application's.
std::optional<ApplicationEntry> applicationEntryIn(const std::string& path, const std::string& fileName,
                                                  platform::Expected<std::string, int> text) {
    if (!text) return std::nullopt;
    auto entry = platform::parseDesktopEntry(*text);
    // An entry without a Type counts as an application; one with another Type, such as "Link", is
    // dropped.
    if (!entry || entry->value("Type").value_or("Application") != "Application") return std::nullopt;
    // The 8 is the length of ".desktop": "editor.desktop" gets the id "editor". Callers must pass
    // only longer names ending in it, or the subtraction would wrap around.
    return ApplicationEntry{path, fileName.substr(0, fileName.size() - 8), std::move(*entry)};
}

} // namespace

std::vector<ApplicationEntry> readApplicationEntries(const std::string& folder, const std::string& linkRoot) {
    std::vector<ApplicationEntry> entries;
    if (folder.empty()) return entries;
    auto children = FileSystemHelpers::children(folder);
    std::sort(children.begin(), children.end());
    // Resolved once, so that it compares with the resolved link targets below. Without a
    // `linkRoot` it stays empty and links are not checked.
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
        // The text may come from a link's target, but the entry keeps the path and id of the link
        // as listed in the folder.
        if (auto entry = applicationEntryIn(path, fileName, platform::readOutsideFile(readFrom, 1 << 20))) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

// MARK: A reading that is taken again

std::vector<std::string> EntryFoldersReading::folders() const {
    std::vector<std::string> paths;
    for (const auto& folder : folders_) paths.push_back(folder.path);
    return paths;
}

std::shared_ptr<const EntryFoldersReading> EntryFoldersReading::read(const std::vector<std::string>& folders) {
    return make(folders, nullptr);
}

std::shared_ptr<const EntryFoldersReading>
EntryFoldersReading::again(const std::shared_ptr<const EntryFoldersReading>& earlier) {
    // The same object comes back when nothing changed, so callers can compare pointers. `earlier`
    // must not be null.
    return earlier->holds() ? earlier : make(earlier->folders(), earlier.get());
}

bool EntryFoldersReading::holds() const {
    const auto trusted = [&](const std::optional<FileStamp>& was, const struct stat& now) {
        return FileStamp::holds(was, readAt_, FileStamp::of(now));
    };
    for (const auto& folder : folders_) {
        DIR* dir = folder.path.empty() ? nullptr : platform::openFolderLeavingAccessTime(folder.path);
        if (dir == nullptr) {
            // A folder that had no stamp and still cannot be opened counts as unchanged; one that
            // had a stamp and can no longer be opened does not.
            if (folder.stamp) return false;
            continue;
        }
        struct stat info {};
        // The folder's stamp reveals names added or removed; a file edited in place leaves the
        // folder untouched, so each file is checked as well.
        bool same = ::fstat(::dirfd(dir), &info) == 0 && trusted(folder.stamp, info);
        // A mismatch ends the loop instead of returning, so that the folder is still closed.
        for (std::size_t i = 0; same && i < folder.files.size(); ++i) {
            same = ::fstatat(::dirfd(dir), folder.files[i].name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                   trusted(folder.files[i].stamp, info);
        }
        ::closedir(dir);
        if (!same) return false;
    }
    return true;
}

std::shared_ptr<const EntryFoldersReading>
EntryFoldersReading::make(const std::vector<std::string>& folders, const EntryFoldersReading* earlier) {
    auto reading = std::make_shared<EntryFoldersReading>();
    // Taken before any folder is examined, so no stamp in this reading is older than it.
    reading->readAt_ = FileStamp::now();
    for (std::size_t f = 0; f < folders.size(); ++f) {
        // Folders are matched by position and path together; `again` passes the same list, so they
        // line up.
        const Folder* before = earlier && f < earlier->folders_.size() && earlier->folders_[f].path == folders[f]
                                   ? &earlier->folders_[f]
                                   : nullptr;
        Folder folder{folders[f], std::nullopt, {}};
        DIR* dir = folders[f].empty() ? nullptr : platform::openFolderLeavingAccessTime(folders[f]);
        if (dir != nullptr) {
            struct stat info {};
            // Stamped before the names are listed, so a file added during the listing changes the
            // folder after its stamp, not before it.
            if (::fstat(::dirfd(dir), &info) == 0) folder.stamp = FileStamp::of(info);
            // A folder whose stamp holds has the same names; the files' own stamps tell the rest.
            const bool sameNames = before && FileStamp::holds(before->stamp, earlier->readAt_, folder.stamp);
            if (sameNames) {
                for (const auto& file : before->files) folder.files.push_back({file.name, std::nullopt, std::nullopt});
            } else {
                while (const dirent* child = ::readdir(dir)) {
                    const std::string_view name = child->d_name;
                    // A file called just ".desktop" is left out, since its id would be empty.
                    if (name.size() > 8 && name.ends_with(".desktop")) {
                        folder.files.push_back({std::string(name), std::nullopt, std::nullopt});
                    }
                }
                // The order matters beyond the result: the walk through the earlier files below
                // relies on both lists being sorted.
                std::sort(folder.files.begin(), folder.files.end(),
                          [](const File& a, const File& b) { return a.name < b.name; });
            }
            std::size_t b = 0;
            for (auto& file : folder.files) {
                const std::string path = FileSystemHelpers::appending(folders[f], file.name);
                if (::fstatat(::dirfd(dir), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    file.stamp = FileStamp::of(info);
                }
                // The same file of the earlier reading (both lists are sorted by name).
                while (before && b < before->files.size() && before->files[b].name < file.name) ++b;
                // With a, c, d before and a, b, c now, b finds the walk resting on c and has no
                // earlier file, then c matches without going back.
                const File* was = before && b < before->files.size() && before->files[b].name == file.name
                                      ? &before->files[b]
                                      : nullptr;
                if (was && FileStamp::holds(was->stamp, earlier->readAt_, file.stamp)) {
                    // An index is valid only within its own reading, so the entry is copied and
                    // numbered anew. A file that gave no entry before is not read again either.
                    if (was->entry) {
                        file.entry = reading->entries_.size();
                        reading->entries_.push_back(earlier->entries_[*was->entry]);
                    }
                    continue;
                }
                struct stat read {};
                auto text = platform::readOutsideFile(path, read, 1 << 20);
                // What was read is dated by the file it was read from.
                if (text) file.stamp = FileStamp::of(read);
                if (auto entry = applicationEntryIn(path, file.name, std::move(text))) {
                    // The current size is the index the entry gets from the push that follows.
                    file.entry = reading->entries_.size();
                    reading->entries_.push_back(std::move(*entry));
                }
            }
            ::closedir(dir);
        }
        // Added even when the folder could not be opened, which keeps positions in step with the
        // list and records its absence for `holds`.
        reading->folders_.push_back(std::move(folder));
    }
    return reading;
}

} // namespace daziru::uninstall
