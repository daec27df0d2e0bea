#pragma once

#include "DaziruUninstall/Models.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

enum class AppFilter { all, unused, large, store, thirdParty };
inline constexpr std::array<AppFilter, 5> kAllAppFilters = {AppFilter::all, AppFilter::unused, AppFilter::large,
                                                            AppFilter::store, AppFilter::thirdParty};
std::string_view rawValue(AppFilter filter);
std::optional<AppFilter> appFilterFromRawValue(std::string_view name);

enum class AppSort { name, size, lastUsed };
inline constexpr std::array<AppSort, 3> kAllAppSorts = {AppSort::name, AppSort::size, AppSort::lastUsed};
std::string_view rawValue(AppSort sort);
std::optional<AppSort> appSortFromRawValue(std::string_view name);

// Applications at least this big pass the `large` filter.
inline constexpr std::int64_t kLargeAppSize = 1'000'000'000;
// Applications last used longer ago than this pass the `unused` filter.
inline constexpr std::chrono::seconds kUnusedAppAge{7'776'000};

// The catalogue's search text, filter and sort, kept beside the Applications model: a value the
// model publishes whole, and the rule that turns the catalogue into the list the screen shows.
struct AppsListFilter {
    std::string search;
    AppFilter filter = AppFilter::all;
    AppSort sort = AppSort::name;
    bool operator==(const AppsListFilter&) const = default;

    // The applications that the search text (the shared search rule, over the name and the
    // bundle identifier) and the filter keep, in the chosen order; ties go by name. `now` is the
    // moment the `unused` cutoff is counted from.
    std::vector<daziru::uninstall::InstalledApp> apply(const std::vector<daziru::uninstall::InstalledApp>& apps,
                                                       daziru::uninstall::Date now) const;
};

} // namespace vuzavo
