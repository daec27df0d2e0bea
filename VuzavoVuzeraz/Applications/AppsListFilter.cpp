/*
 * Turns the catalogue into the list on screen: the search text and the filter decide what stays,
 * then the chosen sort orders copies of it. The input is left untouched, and the moment of the
 * call is passed in, so the same arguments and settings give the same list.
 */
#include "VuzavoVuzeraz/Applications/AppsListFilter.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/SearchText.h"
#include "DaziruUninstall/AppCatalog.h"

#include <algorithm>

namespace vuzavo {

using daziru::uninstall::Date;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::localizedStandardCompare;

namespace {

// Raw values in declaration order.
constexpr std::array<std::string_view, 5> filterNames = {"all", "unused", "large", "store", "thirdParty"};
constexpr std::array<std::string_view, 3> sortNames = {"name", "size", "lastUsed"};

bool accepted(const InstalledApp& app, AppFilter filter, Date cutoff) {
    switch (filter) {
    case AppFilter::all:
        return true;
    case AppFilter::unused:
        // An application without a known last use does not count as unused. The age of 7'776'000
        // seconds is 90 days: last used 91 days ago passes, exactly 90 days ago does not.
        return !app.isSelf && !app.isAppleSystemApp && app.lastUsedDate && *app.lastUsedDate < cutoff;
    case AppFilter::large:
        // An unknown size does not pass, so an application can join this filter once it has been
        // measured.
        return app.sizeOnDisk && *app.sizeOnDisk >= kLargeAppSize;
    case AppFilter::store:
        return app.isAppStoreApp;
    case AppFilter::thirdParty:
        return !app.isAppStoreApp && !app.isAppleSystemApp;
    }
    return false;
}

// Equal names are not before each other, as the sort requires; the stable sort then keeps their
// catalogue order.
bool namedBefore(const InstalledApp& left, const InstalledApp& right) {
    return localizedStandardCompare(left.name, right.name) < 0;
}

} // namespace

std::string_view rawValue(AppFilter filter) { return daziru::platform::enumName(filterNames, filter); }
std::optional<AppFilter> appFilterFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<AppFilter>(filterNames, name);
}
std::string_view rawValue(AppSort sort) { return daziru::platform::enumName(sortNames, sort); }
std::optional<AppSort> appSortFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<AppSort>(sortNames, name);
}

std::vector<InstalledApp> AppsListFilter::apply(const std::vector<InstalledApp>& apps, Date now) const {
    const daziru::platform::SearchText query(search);
    const Date cutoff = now - kUnusedAppAge;
    auto matches = [&](const InstalledApp& app) {
        return query.matches(app.name) || (app.bundleIdentifier && query.matches(*app.bundleIdentifier));
    };

    std::vector<InstalledApp> kept;
    for (const auto& app : apps) {
        if (matches(app) && accepted(app, filter, cutoff)) kept.push_back(app);
    }

    switch (sort) {
    case AppSort::name:
        std::stable_sort(kept.begin(), kept.end(), namedBefore);
        break;
    case AppSort::size:
        std::stable_sort(kept.begin(), kept.end(), [](const InstalledApp& left, const InstalledApp& right) {
            // An unknown size counts as 0 and sorts last, among the others by name.
            auto a = left.sizeOnDisk.value_or(0), b = right.sizeOnDisk.value_or(0);
            return a != b ? a > b : namedBefore(left, right);
        });
        break;
    case AppSort::lastUsed:
        std::stable_sort(kept.begin(), kept.end(), [](const InstalledApp& left, const InstalledApp& right) {
            // Without a date the earliest possible one stands in, which puts the application after
            // those with a known last use.
            auto a = left.lastUsedDate.value_or(Date::min()), b = right.lastUsedDate.value_or(Date::min());
            return a != b ? a > b : namedBefore(left, right);
        });
        break;
    }
    return kept;
}

} // namespace vuzavo
