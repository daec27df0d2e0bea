#pragma once

#include "DaziruPlatform/Expected.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/RemovalCause.h"

#include <cstdint>
#include <optional>
#include <string>

namespace daziru::clutter {

// Why a move to the Trash failed, as the layer that tried it reports it.
struct ClutterFileError {
    std::string domain;
    std::int64_t code = 0;
    std::string message; // plain English
    // The Trash has no free name left for the item: emptying it makes room.
    bool trashFull = false;
    // Why, as the result sheets tell it (the Trash's own reason, else the system error's).
    platform::RemovalCause cause = platform::RemovalCause::other;
    bool operator==(const ClutterFileError&) const = default;
};

// The only effects the removal executor has on the system. The live form uses the user's Trash;
// runs against a fixture home supply one that moves into the fixture Trash instead.
class ClutterFileOperations {
public:
    virtual ~ClutterFileOperations() = default;

    // Whether anything is at the path, without following a final link (a dangling link exists).
    virtual bool itemExists(const std::string& path) const = 0;
    // Moves the item (a link as the link) out of its open parent folder to the Trash; where it
    // lies now, when that is known.
    virtual platform::Expected<std::optional<std::string>, ClutterFileError>
    moveToTrash(const platform::PinnedItem& item) = 0;
};

// The freedesktop.org Trash of the item's volume. Failures have the domain "trash" and the POSIX
// number that stands for their kind (ENOENT, EACCES, EXDEV, otherwise EIO).
class SystemClutterFileOperations final : public ClutterFileOperations {
public:
    bool itemExists(const std::string& path) const override;
    platform::Expected<std::optional<std::string>, ClutterFileError>
    moveToTrash(const platform::PinnedItem& item) override;
};

} // namespace daziru::clutter
