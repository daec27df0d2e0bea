/*
 * Checks how the errors of a removal are sorted into the causes shown to a user. The same function
 * takes a bare system error number, an error from the Trash or an error from a direct removal, and
 * the tables go through the first two before a few single checks cover the third. Where an error
 * carries both a kind and a system error, the cases fix which of the two decides.
 */
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/RemovalCause.h"
#include "DaziruPlatform/Trash.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace daziru::platform;

// Each failure a removal meets is told by what stops the user: the Trash's own reason (no free
// name, no Trash on the item's drive) unless the system error beneath says the drive is full or
// read-only.
TEST(RemovalCause, FailuresAreToldByWhatStopsTheUser) {
    struct SystemCase {
        int error;
        RemovalCause cause;
    };
    for (const SystemCase& c : {SystemCase{EACCES, RemovalCause::permission}, SystemCase{EPERM, RemovalCause::permission},
                                SystemCase{ENOENT, RemovalCause::missing}, SystemCase{ENOSPC, RemovalCause::diskFull},
                                SystemCase{EDQUOT, RemovalCause::diskFull}, SystemCase{EROFS, RemovalCause::readOnly},
                                SystemCase{EIO, RemovalCause::other}, SystemCase{0, RemovalCause::other}})
        EXPECT_EQ(removalCause(c.error), c.cause) << c.error;

    struct TrashCase {
        const char* name;
        TrashError error;
        RemovalCause cause;
    };
    // Each error lists its kind, message, noFreeName and systemError in that order. The kind wins
    // for a drive without a Trash: crossDevice with EACCES gives noTrash and not permission. A
    // full or read-only drive wins over the kind other, so other with ENOSPC gives diskFull.
    const TrashCase trashCases[] = {
        {"no free name", {TrashErrorKind::other, "no free name", true, 0}, RemovalCause::trashFull},
        {"info file on a full disk", {TrashErrorKind::other, "cannot write", false, ENOSPC}, RemovalCause::diskFull},
        {"over quota", {TrashErrorKind::other, "cannot write", false, EDQUOT}, RemovalCause::diskFull},
        {"read-only drive", {TrashErrorKind::other, "cannot move", false, EROFS}, RemovalCause::readOnly},
        {"no Trash on the drive", {TrashErrorKind::crossDevice, "no usable Trash", false, EACCES},
         RemovalCause::noTrash},
        {"a Trash of another user", {TrashErrorKind::crossDevice, "belongs to another user", false, 0},
         RemovalCause::noTrash},
        {"refused", {TrashErrorKind::permission, "cannot move", false, EACCES}, RemovalCause::permission},
        {"gone", {TrashErrorKind::missing, "cannot move", false, ENOENT}, RemovalCause::missing},
        {"anything else", {TrashErrorKind::other, "changed", false, 0}, RemovalCause::other},
    };
    for (const TrashCase& c : trashCases) EXPECT_EQ(removalCause(c.error), c.cause) << c.name;

    EXPECT_EQ(removalCause(removalError(ENOSPC, "cannot remove")), RemovalCause::diskFull);
    EXPECT_EQ(removalCause(removalError(EACCES, "cannot open")), RemovalCause::permission);
    // Not the item the scan saw: replaced, written to or moved since.
    EXPECT_EQ(removalCause(RemovalError{RemovalErrorKind::itemChanged, 0, "changed"}), RemovalCause::changed);
    // ESTALE as a bare number means the same as the kind itemChanged, so a caller that has only an
    // error number can still report a changed item.
    EXPECT_EQ(removalCause(ESTALE), RemovalCause::changed);
    EXPECT_EQ(rawValue(RemovalCause::noTrash), "noTrash");
}
