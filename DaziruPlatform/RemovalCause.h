#pragma once

#include <string_view>

namespace daziru::platform {

struct RemovalError;
struct TrashError;

// Why a move to the Trash or a removal left an item where it was, in the kinds a user can tell
// apart and act on. The result sheets say it in words of their own for each kind.
enum class RemovalCause {
    permission, // the system refused access
    missing,    // the item, or a folder on its way, is gone
    diskFull,   // the drive (or the user's quota on it) has no room left, not even for the Trash's record
    readOnly,   // the drive is mounted read-only
    noTrash,    // the item lies on a drive without a Trash it can go to
    trashFull,  // every name the Trash could give the item is taken
    other,
    changed, // the item is no longer the one the scan saw: replaced, written to or moved since
};

// "permission", "missing", "diskFull", "readOnly", "noTrash", "trashFull", "other", "changed".
std::string_view rawValue(RemovalCause cause);

// The cause a system error stands for.
RemovalCause removalCause(int errorNumber);
// The cause of a failed move to the Trash: what the Trash says (no free name, no Trash on the
// item's drive) unless the system error underneath says more (a full or read-only drive).
RemovalCause removalCause(const TrashError& error);
// The cause of a failed removal below a pinned folder.
RemovalCause removalCause(const RemovalError& error);

} // namespace daziru::platform
