/*
 * Identifies the lists of the Clutter screen and declares the conversions between a list and its
 * text name.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vuzavo {

// The four lists of the Clutter screen.
enum class ClutterTab { large, duplicates, photos, downloads };
// Written out by hand, so a new enumerator has to be added here too.
inline constexpr std::array<ClutterTab, 4> kAllClutterTabs = {ClutterTab::large, ClutterTab::duplicates,
                                                              ClutterTab::photos, ClutterTab::downloads};
std::string_view rawValue(ClutterTab tab);
std::optional<ClutterTab> clutterTabFromRawValue(std::string_view name);

} // namespace vuzavo
