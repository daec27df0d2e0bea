/*
 * Turns a tab into its text name and back, with one table serving both directions.
 */
#include "VuzavoVuzeraz/Clutter/ClutterTab.h"

#include "DaziruPlatform/EnumNames.h"

namespace vuzavo {

namespace {
// Listed in the same order as the ClutterTab enumerators.
constexpr std::array<std::string_view, 4> tabNames = {"large", "duplicates", "photos", "downloads"};
} // namespace

std::string_view rawValue(ClutterTab tab) { return daziru::platform::enumName(tabNames, tab); }

std::optional<ClutterTab> clutterTabFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<ClutterTab>(tabNames, name);
}

} // namespace vuzavo
