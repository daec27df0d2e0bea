/*
 * Carries out clutter removals against a fixture home's Trash and turns the exceptions thrown
 * there into error values. A successful move yields the destination path; a refusal or a
 * filesystem error becomes a `ClutterFileError` in the "trash" domain.
 */
#include "VuzavoVuzeraz/Shell/FixtureClutterFileOperations.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/RemovalCause.h"
#include "VuzavoVuzeraz/Shell/FixtureTrashRefusal.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <filesystem>

namespace vuzavo {

using daziru::clutter::ClutterFileError;

std::string clutterPathKey(std::string_view path) { return daziru::platform::withoutTrailingSlashes(path); }

// The slashes go first because "link/" would resolve the link; without them a dangling link still
// counts as existing.
bool FixtureClutterFileOperations::itemExists(const std::string& path) const {
    return daziru::platform::existsNoFollow(clutterPathKey(path));
}

daziru::platform::Expected<std::optional<std::string>, ClutterFileError>
FixtureClutterFileOperations::moveToTrash(const daziru::platform::PinnedItem& item) {
    try {
        return std::optional<std::string>(Sandbox::moveToFixtureTrash(item));
    } catch (const FixtureTrashRefusal& refusal) {
        // `FixtureTrashRefusal` derives from `filesystem_error`, so its handler has to stay ahead
        // of the general one, which would report `noFreeName` as false whatever the Trash said.
        const auto& error = refusal.error();
        return daziru::platform::unexpected(ClutterFileError{"trash", daziru::platform::errorNumber(error),
                                                             error.message, error.noFreeName,
                                                             daziru::platform::removalCause(error)});
    } catch (const std::filesystem::filesystem_error& error) {
        // The same domain and numbering as the live Trash, so both read alike in the result.
        return daziru::platform::unexpected(ClutterFileError{"trash", error.code().value(), error.what(), false,
                                                             daziru::platform::removalCause(error.code().value())});
    }
}

} // namespace vuzavo
