#pragma once

#include "DaziruPlatform/Expected.h"
#include "DaziruPlatform/PinnedFolder.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {

// The freedesktop.org Trash: the home Trash under the XDG data home, and a Trash at the top of
// another volume for items that live there. A Trash folder holds "files/" (the items under
// their Trash names) and "info/" ("<Trash name>.trashinfo": where each item came from, when).

enum class TrashErrorKind {
    missing,     // the item (or a folder on its way) does not exist
    permission,  // the system refused access
    crossDevice, // the item is on another volume and no Trash there can be used
    other,
};

// "missing", "permission", "crossDevice", "other".
std::string_view rawValue(TrashErrorKind kind);
// The errno value that stands for the kind where a caller reports failures as numbers: ENOENT,
// EACCES, EXDEV, else EIO.
int errorNumber(TrashErrorKind kind);

struct TrashError {
    TrashErrorKind kind = TrashErrorKind::other;
    std::string message; // plain English, with the system's error text
    // Every name the move may take is taken by earlier items of the same name: emptying the Trash
    // makes room. The kind is `other`.
    bool noFreeName = false;
    // The system error the message quotes (EPERM for an immutable item, where the kind says only
    // "permission"); 0 when the failure is not a system error.
    int systemError = 0;
    bool operator==(const TrashError&) const = default;
};

// The errno value a failure reports: the system error its message quotes where there is one (so
// "Operation not permitted" is logged as EPERM), else the kind's.
int errorNumber(const TrashError& error);

// $XDG_DATA_HOME/Trash, or $HOME/.local/share/Trash when the variable is unset or not absolute.
std::string homeTrashPath();

// Moves the item (a symbolic link as the link itself, a folder whole) into the Trash of its
// volume and returns the path where it now lies. Its ".trashinfo" is written completely before
// the item moves, under a name no other item has ("name", "name.2", "name.3", ...). An item on
// another volume than the home Trash goes to that volume's top-level Trash; when none can be
// used safely the move fails: it never copies across volumes and never deletes. The Trash, its
// own folders, what lies in them and the folders that hold the Trash are refused.
Expected<std::string, TrashError> moveToTrash(const std::string& path);
// The same for an item pinned below a scanned folder: moved from its open parent folder, and
// only while it still is the item that was found.
Expected<std::string, TrashError> moveToTrash(const PinnedItem& item);

struct TrashEntry {
    std::string name;         // the name inside "files/"
    std::string path;         // where the entry lies now
    std::string originalPath; // decoded from its info file; empty when that is missing or unreadable
    std::string deletionDate; // as written in its info file ("2024-05-01T10:00:00"), or empty
    bool operator==(const TrashEntry&) const = default;
};

// How many names a move tries ("name", "name.2", ... "name.<attempts>") before it gives up; 0
// restores the usual number. Lets tests reach a Trash without a free name cheaply.
void setTrashNameAttemptsForTesting(int attempts);

// The entries of a Trash folder (the home Trash by default), in listing order. A Trash that
// does not exist yet has none; one that cannot be listed is an error.
Expected<std::vector<TrashEntry>, TrashError> trashEntries(const std::string& trash = homeTrashPath());

struct TrashContents {
    std::int64_t count = 0;
    std::int64_t bytes = 0; // allocated bytes of all entries
    bool readable = true;   // false when the Trash could not be listed; count and bytes are 0 then
    bool operator==(const TrashContents&) const = default;
};

TrashContents trashContents(const std::string& trash = homeTrashPath());

struct TrashFailure {
    std::string path;
    std::string message;
    bool operator==(const TrashFailure&) const = default;
};

struct EmptiedTrash {
    std::int64_t freed = 0; // allocated bytes of the entries removed
    std::int64_t removed = 0;
    std::vector<TrashFailure> failures; // entries that stayed, each with its reason
    bool stopped = false;               // stopped before the end: the rest stays, info files too
    bool operator==(const EmptiedTrash&) const = default;
};

// Removes every entry permanently, with its info file; entries that fail stay and are reported,
// the others are still removed. Never leaves the device of an entry: a volume mounted inside
// one is kept and the entry reported. Stoppable; an entry stopped halfway keeps its info file.
// Progress counts the files and folders removed. Fails as a whole only when the Trash cannot
// be listed.
Expected<EmptiedTrash, TrashError> emptyTrash(const std::string& trash = homeTrashPath(), std::stop_token stop = {},
                                              const RemovalProgress& progress = {});

// The info file that belongs to an entry lying directly in a Trash's "files/" folder
// ("<trash>/info/<name>.trashinfo"), when the entry lies there; removing an entry for good
// removes its info file too.
std::optional<std::string> trashInfoPathFor(const std::string& entryPath);

// The "Path=" value of an info file: the bytes of the path with everything but letters, digits,
// "-_.!~*'()" and "/" written as %XX.
std::string encodeTrashPath(std::string_view path);
// The reverse; a malformed escape is kept as it stands.
std::string decodeTrashPath(std::string_view text);

} // namespace daziru::platform
