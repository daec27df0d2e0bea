#include "DaziruPlatform/TrashLedger.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/WriteFence.h"
#include "DaziruPlatform/XdgFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace daziru::platform {

namespace {

constexpr std::string_view trashInfoSuffix = ".trashinfo";
constexpr std::string_view noteSuffix = ".note";

std::string noteName() {
    static std::atomic<unsigned> counter{0};
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(std::time(nullptr)) +
           std::string(noteSuffix);
}

} // namespace

std::string TrashLedger::folder() { return joinPath(xdgDataHome(), "VuzavoVuzeraz/trash-pending"); }

TrashLedger::Note::Note(std::string folder) {
    if (makeFolders(folder, 0700)) return;
    path_ = joinPath(folder, noteName());
}

TrashLedger::Note::~Note() {
    if (written_) ::unlink(path_.c_str());
}

void TrashLedger::Note::record(const std::string& infoPath, const std::string& contents) {
    if (path_.empty()) return;
    // Rewritten in place, without a flush to the disk: it outlives a killed process, which is
    // what it is for. Cut short, it matches no info file and so removes none.
    FileDescriptor fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return;
    written_ = true;
    const std::string text = infoPath + "\n" + contents;
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t count = ::write(fd.get(), rest.data(), rest.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(count));
    }
}

int TrashLedger::sweep(std::string folder, std::chrono::seconds age) {
    int removed = 0;
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : sortedFolderEntries(folder)) {
        if (!name.ends_with(noteSuffix)) continue;
        const std::string note = joinPath(folder, name);
        auto text = readOutsideFile(note, 1 << 20);
        if (!text) continue;
        const auto newline = text->find('\n');
        if (newline == std::string::npos) {
            ::unlink(note.c_str());
            continue;
        }
        const std::string info = text->substr(0, newline);
        const std::string contents = text->substr(newline + 1);
        // Only an info file of a Trash: "<trash>/info/<name>.trashinfo", its entry "<trash>/files/<name>".
        const std::string infoFolder = parentPath(info);
        if (info.empty() || info.front() != '/' || !info.ends_with(trashInfoSuffix) ||
            lastPathComponent(infoFolder) != "info") {
            ::unlink(note.c_str());
            continue;
        }
        struct stat infoStat {};
        if (::lstat(info.c_str(), &infoStat) != 0) {
            if (errno == ENOENT) ::unlink(note.c_str()); // the move ended, the note only stayed
            continue;
        }
        const std::string entryName(
            lastPathComponent(info).substr(0, lastPathComponent(info).size() - trashInfoSuffix.size()));
        const std::string entry = joinPath(joinPath(parentPath(infoFolder), "files"), entryName);
        struct stat entryStat {};
        if (::lstat(entry.c_str(), &entryStat) == 0) {
            ::unlink(note.c_str()); // the entry arrived: the info file is its own
            continue;
        }
        // Recent: a move may still be under way, in this or another running copy.
        if (now - infoStat.st_mtime < age.count()) continue;
        // The info folder is pinned before the file is read, and the file removed beneath it only
        // while it is still the one that was read.
        auto pinned = pinPath(info);
        if (!pinned) continue;
        auto written = readOutsideFile(info, 1 << 20);
        if (!S_ISREG(infoStat.st_mode) || !written || (!written->empty() && *written != contents)) {
            ::unlink(note.c_str()); // not what we wrote: someone else's now
            continue;
        }
        if (!fenceAdmitsPath(info) || !recheck(*pinned)) continue;
        if (::unlinkat(pinned->parent.get(), pinned->name.c_str(), 0) == 0) {
            logLine("trash", "removed an info file whose entry never arrived: " + info);
            ++removed;
        }
        ::unlink(note.c_str());
    }
    return removed;
}

} // namespace daziru::platform
