#pragma once

#include "DaziruClutter/DownloadsReviewer.h"
#include "DaziruClutter/LargeOldFileFinder.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

// Byte thresholds of the large-files size chips.
enum class ClutterSizeFilter : std::int64_t { any = 0, mb100 = 100'000'000, mb500 = 500'000'000, gb1 = 1'000'000'000 };
inline constexpr std::array<ClutterSizeFilter, 4> kAllClutterSizeFilters = {
    ClutterSizeFilter::any, ClutterSizeFilter::mb100, ClutterSizeFilter::mb500, ClutterSizeFilter::gb1};
std::optional<ClutterSizeFilter> clutterSizeFilterFromRaw(std::int64_t bytes);

// Days of the age chips.
enum class ClutterAgeFilter : int { any = 0, month1 = 30, months3 = 90, months6 = 182, year1 = 365, years2 = 730 };
inline constexpr std::array<ClutterAgeFilter, 6> kAllClutterAgeFilters = {
    ClutterAgeFilter::any,     ClutterAgeFilter::month1, ClutterAgeFilter::months3,
    ClutterAgeFilter::months6, ClutterAgeFilter::year1,  ClutterAgeFilter::years2};
std::optional<ClutterAgeFilter> clutterAgeFilterFromRaw(int days);

enum class ClutterDownloadSort { age, size };
std::string_view rawValue(ClutterDownloadSort sort);
std::optional<ClutterDownloadSort> clutterDownloadSortFromRawValue(std::string_view name);

// The chips and search field of the large-files tab.
struct ClutterLargeCriteria {
    std::string search;
    std::optional<daziru::clutter::FileKind> kind;
    ClutterSizeFilter size = ClutterSizeFilter::any;
    ClutterAgeFilter age = ClutterAgeFilter::any;
    bool operator==(const ClutterLargeCriteria&) const = default;
};

// The chips and sort of the downloads tab.
struct ClutterDownloadsCriteria {
    std::optional<daziru::clutter::FileKind> kind;
    ClutterAgeFilter age = ClutterAgeFilter::any;
    ClutterDownloadSort sort = ClutterDownloadSort::age;
    bool operator==(const ClutterDownloadsCriteria&) const = default;
};

// The visible rows of the large-files and downloads tabs, computed from a result list and its
// criteria on the first read after either changed (every view reads them at every change; a
// choice changes neither), with each row's number in the selection's index beside it.
class ClutterListFilter {
public:
    using Clock = std::chrono::system_clock;

    // The large files that pass the kind, size, age and search filters, in the finder's order.
    // `indices` holds each entry's index number (null when the list is not indexed); `version`
    // changes whenever the list or its index does.
    const std::vector<daziru::clutter::ClutterFile>& large(const std::vector<daziru::clutter::ClutterFile>* files,
                                                           const ClutterLargeCriteria& criteria, std::uint64_t version,
                                                           const std::vector<std::uint32_t>* indices) const;
    // The index numbers of the rows large() returned last; empty when not indexed.
    const std::vector<std::uint32_t>& largeIndices() const { return largeShownAt_; }
    // The downloads that pass the kind and age filters, oldest first (by name among equals) or,
    // by size, in the reviewer's order (largest first).
    const std::vector<daziru::clutter::DownloadItem>& downloads(const std::vector<daziru::clutter::DownloadItem>* items,
                                                                const ClutterDownloadsCriteria& criteria,
                                                                std::uint64_t version,
                                                                const std::vector<std::uint32_t>* indices) const;
    const std::vector<std::uint32_t>& downloadIndices() const { return downloadsShownAt_; }

    // One file against the criteria; the search matches the path as the screen shows it.
    static bool passes(const daziru::clutter::ClutterFile& file, const ClutterLargeCriteria& criteria,
                       Clock::time_point now);
    static bool passes(const daziru::clutter::DownloadItem& item, const ClutterDownloadsCriteria& criteria,
                       Clock::time_point now);
    // The kinds present in the whole list (not only the visible rows), in the kinds' declared order.
    static std::vector<daziru::clutter::FileKind> kinds(const std::vector<daziru::clutter::ClutterFile>* files);
    static std::vector<daziru::clutter::FileKind> kinds(const std::vector<daziru::clutter::DownloadItem>* items);

private:
    template <typename Criteria>
    struct Key {
        std::uint64_t version;
        const void* data;
        Criteria criteria;
        bool operator==(const Key&) const = default;
    };
    mutable std::optional<Key<ClutterLargeCriteria>> largeKey_;
    mutable std::vector<daziru::clutter::ClutterFile> largeShown_;
    mutable std::vector<std::uint32_t> largeShownAt_;
    mutable std::optional<Key<ClutterDownloadsCriteria>> downloadsKey_;
    mutable std::vector<daziru::clutter::DownloadItem> downloadsShown_;
    mutable std::vector<std::uint32_t> downloadsShownAt_;
};

} // namespace vuzavo
