/*
 * Reduces an errno, a Trash error or a removal error to one RemovalCause. The overloads for the
 * two error structs first pass their errno through the int overload, but accept that answer only
 * when it names a full or read-only drive. Otherwise the error's own kind decides.
 */
#include "DaziruPlatform/RemovalCause.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Trash.h"

#include <array>
#include <cerrno>

namespace daziru::platform {

namespace {

// Kept in the order of the enumerators, so "changed" stands after "other".
constexpr std::array<std::string_view, 8> causeNames = {"permission", "missing",   "diskFull", "readOnly",
                                                        "noTrash",    "trashFull", "other",    "changed"};

// The causes a system error names by itself, whatever layer met it.
bool namedBySystem(RemovalCause cause) { return cause == RemovalCause::diskFull || cause == RemovalCause::readOnly; }

} // namespace

std::string_view rawValue(RemovalCause cause) { return enumName(causeNames, cause); }

RemovalCause removalCause(int errorNumber) {
    if (isPermissionError(errorNumber)) return RemovalCause::permission;
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        return RemovalCause::missing;
    case ENOSPC:
    case EDQUOT:
        return RemovalCause::diskFull;
    case EROFS:
        return RemovalCause::readOnly;
    case ESTALE: // what a check at the moment of acting answers when the item is not the one found
        return RemovalCause::changed;
    default:
        return RemovalCause::other;
    }
}

RemovalCause removalCause(const TrashError& error) {
    // Checked before the errno, so this flag gives trashFull even when systemError is ENOSPC.
    if (error.noFreeName) return RemovalCause::trashFull;
    // ENOSPC with kind crossDevice gives diskFull, not noTrash; an errno such as ENOENT is passed
    // over here and the kind decides.
    if (const RemovalCause system = removalCause(error.systemError); namedBySystem(system)) return system;
    switch (error.kind) {
    case TrashErrorKind::crossDevice:
        return RemovalCause::noTrash;
    case TrashErrorKind::permission:
        return RemovalCause::permission;
    case TrashErrorKind::missing:
        return RemovalCause::missing;
    case TrashErrorKind::other:
        break;
    }
    // Comes after the switch, so ESTALE counts only if the kind gave no answer: with kind missing
    // the result is already missing.
    if (error.systemError == ESTALE) return RemovalCause::changed;
    return RemovalCause::other;
}

RemovalCause removalCause(const RemovalError& error) {
    if (const RemovalCause system = removalCause(error.errorNumber); namedBySystem(system)) return system;
    switch (error.kind) {
    case RemovalErrorKind::permission:
        return RemovalCause::permission;
    case RemovalErrorKind::missing:
        return RemovalCause::missing;
    case RemovalErrorKind::itemChanged:
    case RemovalErrorKind::rootChanged:
        return RemovalCause::changed;
    // The errno is not asked again, so an unlisted kind gives other even with ENOENT.
    default:
        return RemovalCause::other;
    }
}

} // namespace daziru::platform
