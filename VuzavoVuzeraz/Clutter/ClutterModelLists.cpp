// The filters, the visible lists and the selection rules.
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace clutterparts;
namespace platform = daziru::platform;

// MARK: Filters

void ClutterModel::setLargeSearch(std::string text, std::optional<Animation> animation) {
    // The filter setters change one criterion and rebuild nothing; the visible lists take the
    // criteria as arguments on the next read.
    changes_.write(largeCriteria_.search, std::move(text), animation);
}

void ClutterModel::setLargeKind(std::optional<FileKind> kind, std::optional<Animation> animation) {
    changes_.write(largeCriteria_.kind, kind, animation);
}

void ClutterModel::setLargeSize(ClutterSizeFilter size, std::optional<Animation> animation) {
    changes_.write(largeCriteria_.size, size, animation);
}

void ClutterModel::setLargeAge(ClutterAgeFilter age, std::optional<Animation> animation) {
    changes_.write(largeCriteria_.age, age, animation);
}

void ClutterModel::setDownloadsKind(std::optional<FileKind> kind, std::optional<Animation> animation) {
    changes_.write(downloadsCriteria_.kind, kind, animation);
}

void ClutterModel::setDownloadsAge(ClutterAgeFilter age, std::optional<Animation> animation) {
    changes_.write(downloadsCriteria_.age, age, animation);
}

void ClutterModel::setDownloadsSort(ClutterDownloadSort sort, std::optional<Animation> animation) {
    changes_.write(downloadsCriteria_.sort, sort, animation);
}

// MARK: Lists

const std::vector<ClutterFile>& ClutterModel::visibleLarge() const {
    // A null pointer stands for a list that has no result yet, as opposed to a result with no
    // entries.
    const std::vector<ClutterFile>* files = largeFiles_ ? &*largeFiles_ : nullptr;
    return filter_.large(files, largeCriteria_, selection_.version(),
                         files ? selection_.largeIndices(*files) : nullptr);
}

const std::vector<DownloadItem>& ClutterModel::visibleDownloads() const {
    const std::vector<DownloadItem>* items = downloads_ ? &*downloads_ : nullptr;
    return filter_.downloads(items, downloadsCriteria_, selection_.version(),
                             items ? selection_.downloadIndices(*items) : nullptr);
}

std::vector<FileKind> ClutterModel::largeKinds() const {
    return ClutterListFilter::kinds(largeFiles_ ? &*largeFiles_ : nullptr);
}

std::vector<FileKind> ClutterModel::downloadKinds() const {
    return ClutterListFilter::kinds(downloads_ ? &*downloads_ : nullptr);
}

const SimilarPhotoGroup* ClutterModel::comparedGroup() const {
    if (!comparedID_ || !photoGroups_) return nullptr;
    for (const auto& group : *photoGroups_) {
        // Looked up by best shot on each call, so no pointer into photoGroups_ is held across a
        // new search. If the group came back with another best shot, nothing matches and the
        // caller gets null.
        if (group.best == *comparedID_) return &group;
    }
    return nullptr;
}

void ClutterModel::compare(const SimilarPhotoGroup* group) {
    // A null group clears the ID, which ends the comparison.
    changes_.write(comparedID_, group ? std::optional<std::string>(group->best) : std::nullopt, compareAnimation);
}

// MARK: Selection

void ClutterModel::toggle(const std::string& path) {
    Transaction change(changes_, selectionAnimation);
    // erase() succeeds when the path was selected, and the toggle is done. Otherwise insert() is
    // tried, and only a failure of both means that the selection rules refused the path.
    if (!selection_.erase(path) && !selection_.insert(path)) {
        logLine("clutter", "refused to select " + PathFormat::shortPath(QString::fromStdString(path)).toStdString() +
                               " (last copy stays, or Photos library)");
    }
}

void ClutterModel::toggleURL(const std::string& url) {
    // toggle() expects a key, so a raw path is normalised first; a path in another form would not
    // match what the selection holds.
    toggle(clutterPathKey(url));
    services_.alignmentFeedback();
}

// Refused paths are passed over without a log line, unlike in toggle(). The inner block ends the
// transaction before the feedback is given.
void ClutterModel::setAll(const std::vector<std::string>& urls, bool selected) {
    {
        // One at a time, so each test sees the members added before it.
        Transaction change(changes_, selectionAnimation);
        for (const auto& url : urls) {
            if (selected) {
                selection_.insert(clutterPathKey(url));
            } else {
                selection_.erase(clutterPathKey(url));
            }
        }
    }
    services_.alignmentFeedback();
}

// Gives the row indices behind what a tab shows, or null when the callers have to work by path
// instead.
const std::vector<std::uint32_t>* ClutterModel::shownIndices(ClutterTab tab) const {
    switch (tab) {
    case ClutterTab::large:
        // Rows and indices must match in number: 40 visible files with no indices give null, while
        // an empty list with no indices still counts as indexed.
        return visibleLarge().size() == filter_.largeIndices().size() ? &filter_.largeIndices() : nullptr;
    case ClutterTab::downloads:
        return visibleDownloads().size() == filter_.downloadIndices().size() ? &filter_.downloadIndices() : nullptr;
    case ClutterTab::duplicates:
    case ClutterTab::photos:
        return selection_.suggested(tab);
    }
    return nullptr;
}

// Selects or clears what the tab shows, by index where possible and otherwise by path. For the
// group tabs clearing reaches further than selecting: it also drops members chosen by hand that no
// group suggested.
void ClutterModel::setAllShown(ClutterTab tab, bool selected) {
    const bool groups = tab == ClutterTab::duplicates || tab == ClutterTab::photos;
    const std::vector<std::uint32_t>* shown = shownIndices(tab);
    if (!shown) {
        // Not indexed (lists replaced without a rebuild): by path.
        std::vector<std::string> urls;
        auto suggested = [&](const auto& list) {
            if (!list) return;
            for (const auto& group : *list)
                urls.insert(urls.end(), group.suggestedRemovals.begin(), group.suggestedRemovals.end());
        };
        if (tab == ClutterTab::large) {
            for (const auto& file : visibleLarge()) urls.push_back(file.path);
        } else if (tab == ClutterTab::downloads) {
            // An installed program goes only when chosen by hand.
            for (const auto& item : visibleDownloads()) {
                // The exception holds for selecting; when clearing, such a program is in the list
                // too, so a choice made by hand can be undone here.
                if (!selected || !item.startedBy) urls.push_back(item.url);
            }
        } else if (tab == ClutterTab::duplicates) {
            suggested(duplicateGroups_);
        } else {
            suggested(photoGroups_);
        }
        // Clearing a group tab goes on below even without indices: eraseGroups() needs just the
        // tab, and shown, which may be null by then, is not read on that branch.
        if (!groups || selected) {
            setAll(urls, selected);
            return;
        }
    }
    {
        Transaction change(changes_, selectionAnimation);
        if (selected) {
            // One at a time, so each test sees the members added before it.
            for (std::uint32_t index : *shown) {
                // Held rows are skipped when selecting, while the loop below erases each shown
                // row, so a held one chosen by hand is cleared as well.
                if (!selection_.isHeldAt(index)) selection_.insertAt(index);
            }
        } else if (!groups) {
            for (std::uint32_t index : *shown) selection_.eraseAt(index);
        } else {
            // Every member of the tab's groups, suggested or not.
            selection_.eraseGroups(tab);
        }
    }
    services_.alignmentFeedback();
}

void ClutterModel::clearSelection() {
    Transaction change(changes_, selectionAnimation);
    setSelection({});
}

void ClutterModel::keepOnly(const SimilarPhoto& photo, const SimilarPhotoGroup& group) {
    {
        Transaction change(changes_, selectionAnimation);
        // The photo to keep is freed first. With A and B of three selected and A to be kept,
        // adding C before A is freed would choose the whole group, which the last-copy rule turns
        // down.
        selection_.erase(clutterPathKey(photo.url));
        for (const auto& other : group.photos) {
            // Photos inside the Photos library are view only, so they are not offered to the
            // selection.
            if (other.url == photo.url || other.isInPhotosLibrary) continue;
            selection_.insert(clutterPathKey(other.url));
        }
    }
    services_.alignmentFeedback();
}

SelectionState ClutterModel::shownSelectionState(ClutterTab tab) const {
    // Takes the same two routes as setAllShown(): indices when they fit the list, otherwise the
    // paths gathered below.
    if (const std::vector<std::uint32_t>* shown = shownIndices(tab)) return selection_.stateAt(*shown);
    std::vector<std::string> urls;
    auto suggested = [&](const auto& groups) {
        if (!groups) return;
        for (const auto& group : *groups)
            urls.insert(urls.end(), group.suggestedRemovals.begin(), group.suggestedRemovals.end());
    };
    switch (tab) {
    case ClutterTab::large:
        for (const auto& file : visibleLarge()) urls.push_back(file.path);
        break;
    case ClutterTab::downloads:
        for (const auto& item : visibleDownloads()) urls.push_back(item.url);
        break;
    case ClutterTab::duplicates:
        suggested(duplicateGroups_);
        break;
    case ClutterTab::photos:
        suggested(photoGroups_);
        break;
    }
    return selection_.state(urls);
}

} // namespace vuzavo
