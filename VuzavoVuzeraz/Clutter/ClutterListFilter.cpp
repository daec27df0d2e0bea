/*
 * Decides which large files and downloads the clutter lists show, and in what order. The two
 * passes() functions judge a single entry; large() and downloads() apply the criteria to a whole
 * list and keep the result with the key it was made for. A repeated call with an equal key returns
 * the kept list without filtering again. Both fill members although they are const, so calls on
 * one filter from several threads need a lock around them.
 */
#include "VuzavoVuzeraz/Clutter/ClutterListFilter.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/SearchText.h"
#include "VuzavoVuzeraz/Shell/FixtureClutterFileOperations.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <set>

namespace vuzavo {

using daziru::clutter::ClutterFile;
using daziru::clutter::DownloadItem;
using daziru::clutter::FileKind;
namespace platform = daziru::platform;

namespace {

constexpr std::array<std::string_view, 2> sortNames = {"age", "size"};

// Collects the kinds that occur, then walks kAllFileKinds, so the result follows that fixed order
// and not the list's. A null list gives no kinds.
template <typename Item>
std::vector<FileKind> kindsOf(const std::vector<Item>* list) {
    std::set<FileKind> present;
    if (list) {
        for (const auto& item : *list) present.insert(item.kind);
    }
    std::vector<FileKind> kinds;
    for (auto kind : daziru::clutter::kAllFileKinds) {
        if (present.contains(kind)) kinds.push_back(kind);
    }
    return kinds;
}

// The enum's value is its limit in days, and reaching the limit exactly is enough. An entry of
// unknown age passes only when no limit is set.
bool oldEnough(std::optional<std::int64_t> days, ClutterAgeFilter age) {
    return age == ClutterAgeFilter::any || (days && *days >= static_cast<std::int64_t>(age));
}

} // namespace

std::optional<ClutterSizeFilter> clutterSizeFilterFromRaw(std::int64_t bytes) {
    // Only an exact match counts; a number between two filters is not rounded to the nearer one.
    for (auto filter : kAllClutterSizeFilters) {
        if (static_cast<std::int64_t>(filter) == bytes) return filter;
    }
    return std::nullopt;
}

std::optional<ClutterAgeFilter> clutterAgeFilterFromRaw(int days) {
    for (auto filter : kAllClutterAgeFilters) {
        if (static_cast<int>(filter) == days) return filter;
    }
    return std::nullopt;
}

std::string_view rawValue(ClutterDownloadSort sort) { return platform::enumName(sortNames, sort); }

std::optional<ClutterDownloadSort> clutterDownloadSortFromRawValue(std::string_view name) {
    return platform::enumFromName<ClutterDownloadSort>(sortNames, name);
}

bool ClutterListFilter::passes(const ClutterFile& file, const ClutterLargeCriteria& criteria, Clock::time_point now) {
    if (criteria.kind && *criteria.kind != file.kind) return false;
    // By length, the measure the large test and the row's figure use: a sparse file of 10 GB
    // that takes nothing on disk still passes "≥ 1 GB".
    if (file.logicalSize < static_cast<std::int64_t>(criteria.size)) return false;
    if (!oldEnough(file.daysUnused(now), criteria.age)) return false;
    // The search runs last: it is the dearest test.
    const platform::SearchText search(criteria.search);
    return search.isEmpty() || search.matches(PathFormat::shortPath(QString::fromStdString(file.path)).toStdString());
}

bool ClutterListFilter::passes(const DownloadItem& item, const ClutterDownloadsCriteria& criteria,
                               Clock::time_point now) {
    if (criteria.kind && *criteria.kind != item.kind) return false;
    return oldEnough(item.ageInDays(now), criteria.age);
}

std::vector<FileKind> ClutterListFilter::kinds(const std::vector<ClutterFile>* files) { return kindsOf(files); }

std::vector<FileKind> ClutterListFilter::kinds(const std::vector<DownloadItem>* items) { return kindsOf(items); }

// The returned reference points at the kept list, so its contents change with the next call that
// brings another key.
const std::vector<ClutterFile>& ClutterListFilter::large(const std::vector<ClutterFile>* files,
                                                         const ClutterLargeCriteria& criteria, std::uint64_t version,
                                                         const std::vector<std::uint32_t>* indices) const {
    // The version tells a reloaded list from an earlier one that lay at the same address. Neither
    // the time nor indices is part of the key: ages stay as judged when the list was built, and
    // indices may change only together with the version or the list.
    Key<ClutterLargeCriteria> key{version, files ? files->data() : nullptr, criteria};
    if (largeKey_ == key) return largeShown_;
    largeKey_ = std::move(key);
    largeShown_.clear();
    largeShownAt_.clear();
    if (!files) return largeShown_;
    const auto now = Clock::now();
    // The search rule once for the list, not per row.
    ClutterLargeCriteria unsearched = criteria;
    // With the search text emptied, passes() tests kind, size and age only, and the loop applies
    // the one prepared search afterwards.
    unsearched.search.clear();
    const platform::SearchText search(criteria.search);
    for (std::size_t position = 0; position < files->size(); ++position) {
        const ClutterFile& file = (*files)[position];
        if (!passes(file, unsearched, now)) continue;
        if (!search.isEmpty() &&
            !search.matches(PathFormat::shortPath(QString::fromStdString(file.path)).toStdString())) {
            continue;
        }
        largeShown_.push_back(file);
        // Translates a position in this list into the caller's own number: with indices {4, 9}, a
        // match at position 1 records 9. indices therefore needs an entry for each file in the
        // list.
        if (indices) largeShownAt_.push_back((*indices)[position]);
    }
    return largeShown_;
}

const std::vector<DownloadItem>& ClutterListFilter::downloads(const std::vector<DownloadItem>* items,
                                                              const ClutterDownloadsCriteria& criteria,
                                                              std::uint64_t version,
                                                              const std::vector<std::uint32_t>* indices) const {
    Key<ClutterDownloadsCriteria> key{version, items ? items->data() : nullptr, criteria};
    if (downloadsKey_ == key) return downloadsShown_;
    downloadsKey_ = key;
    downloadsShown_.clear();
    downloadsShownAt_.clear();
    if (!items) return downloadsShown_;
    const auto now = Clock::now();
    // Sorting positions avoids moving whole items about and keeps each one's place at hand for the
    // lookup in indices.
    std::vector<std::size_t> shown; // positions in the list
    for (std::size_t position = 0; position < items->size(); ++position) {
        if (passes((*items)[position], criteria, now)) shown.push_back(position);
    }
    // By size the reviewer's order stands: largest first.
    if (criteria.sort == ClutterDownloadSort::age) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Built anew for each comparison that needs it, which happens only when two dates are
        // equal or both missing.
        auto name = [&](std::size_t position) {
            return QString::fromStdString(
                std::string(platform::lastPathComponent(clutterPathKey((*items)[position].url))));
        };
        // Items added in March, at no known date and in January come out as January, March,
        // undated. Equal dates fall back to the name without regard to case, and names that tie as
        // well keep the order they came in.
        std::stable_sort(shown.begin(), shown.end(), [&](std::size_t left, std::size_t right) {
            const DownloadItem& a = (*items)[left];
            const DownloadItem& b = (*items)[right];
            // Without a date added an item counts as added in the distant future: last.
            if (a.dateAdded != b.dateAdded) {
                if (!a.dateAdded) return false;
                if (!b.dateAdded) return true;
                return *a.dateAdded < *b.dateAdded;
            }
            return collator.compare(name(left), name(right)) < 0;
        });
    }
    // Both results are filled in the same pass, so when indices is given, entry n of
    // downloadsShownAt_ belongs to entry n of downloadsShown_. Without indices the first stays
    // empty.
    for (std::size_t position : shown) {
        downloadsShown_.push_back((*items)[position]);
        if (indices) downloadsShownAt_.push_back((*indices)[position]);
    }
    return downloadsShown_;
}

} // namespace vuzavo
