#pragma once

#include "VuzavoVuzeraz/Drives/DrivesTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

// The Drives screen's selection rules, apart from the model: the two groups in name order, the
// drive a listing falls back to, the test size that fits a drive and why a test cannot start.
class DrivesSelection {
public:
    // The test sizes the screen offers.
    static constexpr std::array<std::int64_t, 3> sizes = {1'000'000'000, 5'000'000'000, 10'000'000'000};
    // What the speed test keeps free beside its file.
    static constexpr std::int64_t reserve = 1'000'000'000;

    // The internal (external) drives by name: locale-aware, case-insensitive, ties in list order.
    static std::vector<DriveItem> internalDrives(const std::vector<DriveItem>& volumes);
    static std::vector<DriveItem> externalDrives(const std::vector<DriveItem>& volumes);

    // The selection after a listing: the selected drive while it is listed, else the first
    // external drive, the startup volume, the first internal drive, or none.
    static std::optional<std::string> afterListing(const std::vector<DriveItem>& volumes,
                                                   const std::optional<std::string>& selected);

    // The test size once a drive is chosen: the largest size that leaves the reserve free on a
    // writable drive too small for the current one; otherwise unchanged.
    static std::int64_t fittedTestSize(const DriveItem& drive, std::int64_t testSize);

    // Why a test cannot start now, as a text key: nothing selected, read-only, too little room.
    static std::optional<std::string> blockerKey(const std::vector<DriveItem>& volumes,
                                                 const std::optional<std::string>& selected, std::int64_t testSize);

    // The listed drive with the identifier.
    static const DriveItem* find(const std::vector<DriveItem>& volumes, const std::optional<std::string>& id);
};

} // namespace vuzavo
