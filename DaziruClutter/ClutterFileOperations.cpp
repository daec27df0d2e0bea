/*
 * Carries out the live removal effects through the platform layer and, when a move to the Trash
 * fails, turns the platform's error into a ClutterFileError.
 */
#include "DaziruClutter/ClutterFileOperations.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Trash.h"

#include <cerrno>

namespace daziru::clutter {

bool SystemClutterFileOperations::itemExists(const std::string& path) const { return platform::existsNoFollow(path); }

platform::Expected<std::optional<std::string>, ClutterFileError>
SystemClutterFileOperations::moveToTrash(const platform::PinnedItem& item) {
    auto moved = platform::moveToTrash(item);
    if (!moved) {
        // The values are given by position, so they must follow the field order of
        // ClutterFileError.
        return platform::unexpected(
            ClutterFileError{"trash", platform::errorNumber(moved.error()), moved.error().message,
                             moved.error().noFreeName, platform::removalCause(moved.error())});
    }
    return std::optional<std::string>(std::move(moved.value()));
}

} // namespace daziru::clutter
