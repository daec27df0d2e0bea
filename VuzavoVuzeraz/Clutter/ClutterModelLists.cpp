// The filters, the visible lists and the selection rules.
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace clutterparts;

// MARK: Filters

void ClutterModel::setLargeSearch(std::string text, std::optional<Animation> animation) {
    changes_.write(largeSearch_, std::move(text), animation);
}

void ClutterModel::setLargeKind(std::optional<FileKind> kind, std::optional<Animation> animation) {
    changes_.write(largeKind_, kind, animation);
}

void ClutterModel::setLargeSize(ClutterSizeFilter size, std::optional<Animation> animation) {
    changes_.write(largeSize_, size, animation);
}

void ClutterModel::setLargeAge(ClutterAgeFilter age, std::optional<Animation> animation) {
    changes_.write(largeAge_, age, animation);
}

void ClutterModel::setDownloadsKind(std::optional<FileKind> kind, std::optional<Animation> animation) {
    changes_.write(downloadsKind_, kind, animation);
}

void ClutterModel::setDownloadsAge(ClutterAgeFilter age, std::optional<Animation> animation) {
    changes_.write(downloadsAge_, age, animation);
}

void ClutterModel::setDownloadsSort(ClutterDownloadSort sort, std::optional<Animation> animation) {
    changes_.write(downloadsSort_, sort, animation);
}

// MARK: Lists

namespace {

// Blanks and tabs around the text go; line breaks stay.
std::string_view trimmedBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

template <typename Item>
std::vector<FileKind> kindsOf(const std::optional<std::vector<Item>>& list) {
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

} // namespace

const std::vector<ClutterFile>& ClutterModel::visibleLarge() const {
    LargeKey key{listsVersion_, largeFiles_ ? largeFiles_->data() : nullptr, largeSearch_, largeKind_, largeSize_,
                 largeAge_};
    std::vector<ClutterFile>& visible = largeShown_;
    if (largeKey_ == key) return visible;
    largeKey_ = std::move(key);
    visible.clear();
    if (!largeFiles_) return visible;
    const QString query = QString::fromStdString(std::string(trimmedBlanks(largeSearch_)));
    const auto now = std::chrono::system_clock::now();
    const auto minimumSize = static_cast<std::int64_t>(largeSize_);
    const auto minimumDays = static_cast<std::int64_t>(largeAge_);
    for (const auto& file : *largeFiles_) {
        if (largeKind_ && *largeKind_ != file.kind) continue;
        if (file.allocatedSize < minimumSize) continue;
        if (largeAge_ != ClutterAgeFilter::any) {
            auto days = file.daysUnused(now);
            if (!days || *days < minimumDays) continue;
        }
        // The search runs last: it is the dearest test.
        if (!query.isEmpty() &&
            !PathFormat::shortPath(QString::fromStdString(file.path)).contains(query, Qt::CaseInsensitive)) {
            continue;
        }
        visible.push_back(file);
    }
    return visible;
}

const std::vector<DownloadItem>& ClutterModel::visibleDownloads() const {
    DownloadsKey key{listsVersion_, downloads_ ? downloads_->data() : nullptr, downloadsKind_, downloadsAge_,
                     downloadsSort_};
    std::vector<DownloadItem>& visible = downloadsShown_;
    if (downloadsKey_ == key) return visible;
    downloadsKey_ = key;
    visible.clear();
    if (!downloads_) return visible;
    const auto now = std::chrono::system_clock::now();
    const auto minimumDays = static_cast<std::int64_t>(downloadsAge_);
    for (const auto& item : *downloads_) {
        if (downloadsKind_ && *downloadsKind_ != item.kind) continue;
        if (downloadsAge_ != ClutterAgeFilter::any) {
            auto days = item.ageInDays(now);
            if (!days || *days < minimumDays) continue;
        }
        visible.push_back(item);
    }
    // By size the reviewer's order stands: largest first.
    if (downloadsSort_ == ClutterDownloadSort::size) return visible;

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(visible.begin(), visible.end(), [&collator](const DownloadItem& a, const DownloadItem& b) {
        // Without a date added an item counts as added in the distant future: last.
        if (a.dateAdded != b.dateAdded) {
            if (!a.dateAdded) return false;
            if (!b.dateAdded) return true;
            return *a.dateAdded < *b.dateAdded;
        }
        return collator.compare(QString::fromStdString(std::string(lastComponent(clutterPathKey(a.url)))),
                                QString::fromStdString(std::string(lastComponent(clutterPathKey(b.url))))) < 0;
    });
    return visible;
}

std::vector<FileKind> ClutterModel::largeKinds() const { return kindsOf(largeFiles_); }

std::vector<FileKind> ClutterModel::downloadKinds() const { return kindsOf(downloads_); }

const SimilarPhotoGroup* ClutterModel::comparedGroup() const {
    if (!comparedID_ || !photoGroups_) return nullptr;
    for (const auto& group : *photoGroups_) {
        if (group.best == *comparedID_) return &group;
    }
    return nullptr;
}

void ClutterModel::compare(const SimilarPhotoGroup* group) {
    changes_.write(comparedID_, group ? std::optional<std::string>(group->best) : std::nullopt, compareAnimation);
}

// MARK: Selection

bool ClutterModel::isInsideSelectedFolder(const std::string& path) const {
    return std::any_of(selectedFolders_.begin(), selectedFolders_.end(),
                       [&](const std::string& folder) { return isInside(path, folder); });
}

bool ClutterModel::isSelected(const std::string& path) const {
    return chosen_.contains(path) || isInsideSelectedFolder(path);
}

bool ClutterModel::canSelect(const std::string& path) const {
    // Only what a result list holds.
    const auto listed = listed_.find(path);
    if (listed == listed_.end()) return false;
    if (daziru::clutter::SystemPaths::isInsidePhotosLibrary(path) || libraryPaths_.contains(path)) return false;
    // Every group that the path (or, for a folder, something inside it) belongs to keeps one member
    // that stays: not the path, not inside it and not selected already.
    auto safe = [&](const std::vector<std::string>& members) {
        return std::any_of(members.begin(), members.end(), [&](const std::string& member) {
            return member != path && !isInside(member, path) && !isSelected(member);
        });
    };
    if (const auto* groups = listed->second.groups; groups && !std::all_of(groups->begin(), groups->end(), safe)) {
        return false;
    }
    if (folderGroups_.empty()) return true;
    auto found = folderGroups_.find(path);
    return found == folderGroups_.end() || std::all_of(found->second.begin(), found->second.end(), safe);
}

bool ClutterModel::insert(const std::string& path) {
    if (isSelected(path)) return true;
    if (!canSelect(path)) return false;
    chosen_.insert(*selection_.insert(path).first);
    chosen(path);
    return true;
}

bool ClutterModel::erase(const std::string& path) {
    const auto found = selection_.find(path);
    if (found == selection_.end()) return false;
    chosen_.erase(*found);
    selection_.erase(found);
    chosen(path);
    return true;
}

void ClutterModel::chosen(const std::string& path) {
    // Without folders in play the selected bytes follow the one path.
    const bool follow = selectedBytes_.first == selectionVersion_ && selectedFolders_.empty();
    ++selectionVersion_;
    if (follow && !folders_.contains(path)) {
        if (auto found = listed_.find(path); found != listed_.end()) {
            selectedBytes_.second += selection_.contains(path) ? found->second.size : -found->second.size;
        }
        selectedBytes_.first = selectionVersion_;
    }
    if (folders_.contains(path)) {
        // A folder covers everything inside it: more than this path changes its look.
        std::erase(selectedFolders_, path);
        if (selection_.contains(path)) selectedFolders_.push_back(path);
        selectionWhole_ = true;
    } else {
        selectionChange_.push_back(path);
    }
    changes_.touch();
}

void ClutterModel::toggle(const std::string& path) {
    Transaction change(changes_, selectionAnimation);
    if (!erase(path) && !insert(path)) {
        logLine("clutter", "refused to select " + PathFormat::shortPath(QString::fromStdString(path)).toStdString() +
                               " (last copy stays, or Photos library)");
    }
}

void ClutterModel::toggleURL(const std::string& url) {
    toggle(clutterPathKey(url));
    services_.alignmentFeedback();
}

void ClutterModel::setAll(const std::vector<std::string>& urls, bool selected) {
    {
        // One at a time, so each test sees the members added before it.
        Transaction change(changes_, selectionAnimation);
        for (const auto& url : urls) {
            if (selected) {
                insert(clutterPathKey(url));
            } else {
                erase(clutterPathKey(url));
            }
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
        erase(clutterPathKey(photo.url));
        for (const auto& other : group.photos) {
            if (other.url == photo.url || other.isInPhotosLibrary) continue;
            insert(clutterPathKey(other.url));
        }
    }
    services_.alignmentFeedback();
}

SelectionState ClutterModel::selectionState(const std::vector<std::string>& urls) const {
    bool anyCovered = false;
    bool anyOpen = false; // not covered, and could be
    for (const auto& url : urls) {
        std::string key = clutterPathKey(url);
        if (isSelected(key)) {
            anyCovered = true;
        } else if (!anyOpen && canSelect(key)) {
            anyOpen = true;
        }
    }
    if (!anyCovered) return SelectionState::none;
    // Locked members (last copies, Photos-library photos) keep nothing from counting as all.
    return anyOpen ? SelectionState::some : SelectionState::all;
}

SelectionState ClutterModel::shownSelectionState(ClutterTab tab) const {
    bool anyCovered = false;
    bool anyOpen = false;
    auto count = [&](const std::string& key) {
        if (isSelected(key)) {
            anyCovered = true;
        } else if (!anyOpen && canSelect(key)) {
            anyOpen = true;
        }
    };
    auto suggested = [&](const auto& groups) {
        if (!groups) return;
        for (const auto& group : *groups) {
            for (const auto& url : group.suggestedRemovals) count(clutterPathKey(url));
        }
    };
    switch (tab) {
    case ClutterTab::large:
        for (const auto& file : visibleLarge()) count(file.path);
        break;
    case ClutterTab::downloads:
        for (const auto& item : visibleDownloads()) count(clutterPathKey(item.url));
        break;
    case ClutterTab::duplicates:
        suggested(duplicateGroups_);
        break;
    case ClutterTab::photos:
        suggested(photoGroups_);
        break;
    }
    if (!anyCovered) return SelectionState::none;
    return anyOpen ? SelectionState::some : SelectionState::all;
}

std::vector<std::string> ClutterModel::selectedPaths() const {
    std::vector<std::string> paths;
    for (const auto& path : selection_) {
        if (!isInsideSelectedFolder(path)) paths.push_back(path);
    }
    return paths;
}

std::int64_t ClutterModel::selectedBytes() const {
    if (selectedBytes_.first == selectionVersion_) return selectedBytes_.second;
    std::int64_t sum = 0;
    for (const auto& path : selection_) {
        if (isInsideSelectedFolder(path)) continue;
        if (auto found = listed_.find(path); found != listed_.end()) sum += found->second.size;
    }
    selectedBytes_ = {selectionVersion_, sum};
    return sum;
}

} // namespace vuzavo
