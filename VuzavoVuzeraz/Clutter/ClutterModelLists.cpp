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
    largeShownAt_.clear();
    if (!largeFiles_) return visible;
    const bool indexed = largeIndexed_ == largeFiles_->data() && largeAt_.size() == largeFiles_->size();
    const QString query = QString::fromStdString(std::string(trimmedBlanks(largeSearch_)));
    const auto now = std::chrono::system_clock::now();
    const auto minimumSize = static_cast<std::int64_t>(largeSize_);
    const auto minimumDays = static_cast<std::int64_t>(largeAge_);
    for (std::size_t position = 0; position < largeFiles_->size(); ++position) {
        const ClutterFile& file = (*largeFiles_)[position];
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
        if (indexed) largeShownAt_.push_back(largeAt_[position]);
    }
    if (!indexed) largeShownAt_.clear();
    return visible;
}

const std::vector<DownloadItem>& ClutterModel::visibleDownloads() const {
    DownloadsKey key{listsVersion_, downloads_ ? downloads_->data() : nullptr, downloadsKind_, downloadsAge_,
                     downloadsSort_};
    std::vector<DownloadItem>& visible = downloadsShown_;
    if (downloadsKey_ == key) return visible;
    downloadsKey_ = key;
    visible.clear();
    downloadsShownAt_.clear();
    if (!downloads_) return visible;
    const bool indexed = downloadsIndexed_ == downloads_->data() && downloadsAt_.size() == downloads_->size();
    std::vector<std::uint32_t> numbers; // beside the rows, through the sort
    const auto now = std::chrono::system_clock::now();
    const auto minimumDays = static_cast<std::int64_t>(downloadsAge_);
    for (std::size_t position = 0; position < downloads_->size(); ++position) {
        const DownloadItem& item = (*downloads_)[position];
        if (downloadsKind_ && *downloadsKind_ != item.kind) continue;
        if (downloadsAge_ != ClutterAgeFilter::any) {
            auto days = item.ageInDays(now);
            if (!days || *days < minimumDays) continue;
        }
        visible.push_back(item);
        if (indexed) numbers.push_back(downloadsAt_[position]);
    }
    // By size the reviewer's order stands: largest first.
    if (downloadsSort_ == ClutterDownloadSort::size) {
        if (indexed) downloadsShownAt_ = std::move(numbers);
        return visible;
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(visible.begin(), visible.end(), [&collator](const DownloadItem& a, const DownloadItem& b) {
        // Without a date added an item counts as added in the distant future: last.
        if (a.dateAdded != b.dateAdded) {
            if (!a.dateAdded) return false;
            if (!b.dateAdded) return true;
            return *a.dateAdded < *b.dateAdded;
        }
        return collator.compare(
                   QString::fromStdString(std::string(platform::lastPathComponent(clutterPathKey(a.url)))),
                   QString::fromStdString(std::string(platform::lastPathComponent(clutterPathKey(b.url))))) < 0;
    });
    if (indexed) {
        // The sorted rows' indices, found again by path.
        for (const auto& item : visible) downloadsShownAt_.push_back(listed_.at(clutterPathKey(item.url)));
    }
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

bool ClutterModel::isInsideSelectedFolder(std::string_view path) const {
    return std::any_of(selectedFolders_.begin(), selectedFolders_.end(),
                       [&](const std::string& folder) { return platform::isStrictlyInside(path, folder); });
}

bool ClutterModel::isSelected(const std::string& path) const {
    if (auto found = listed_.find(path); found != listed_.end()) return isSelectedAt(found->second);
    return unlisted_.contains(path) || isInsideSelectedFolder(path);
}

std::optional<std::uint32_t> ClutterModel::indexOf(std::string_view path) const {
    auto found = listed_.find(path);
    return found == listed_.end() ? std::nullopt : std::optional(found->second);
}

bool ClutterModel::canSelect(const std::string& path) const {
    // Only what a result list holds.
    const auto listed = listed_.find(path);
    return listed != listed_.end() && canSelectAt(listed->second);
}

bool ClutterModel::canSelectAt(std::uint32_t index) const {
    if (lockedAt_[index]) return false;
    const std::string_view path = keyAt_[index];
    // Every group that the path (or, for a folder, something inside it) belongs to keeps one member
    // that stays: not the path, not inside it and not selected already.
    auto safe = [&](std::uint32_t group) {
        return std::any_of(members_[group].begin(), members_[group].end(), [&](std::uint32_t member) {
            return member != index && !platform::isStrictlyInside(keyAt_[member], path) && !isSelectedAt(member);
        });
    };
    if (!std::all_of(groupsAt_[index].begin(), groupsAt_[index].end(), safe)) return false;
    if (folderGroups_.empty() || !folderAt_[index]) return true;
    auto found = folderGroups_.find(std::string(path));
    if (found == folderGroups_.end()) return true;
    return std::all_of(found->second.begin(), found->second.end(), [&](const std::vector<std::string>& members) {
        return std::any_of(members.begin(), members.end(), [&](const std::string& member) {
            return member != path && !platform::isStrictlyInside(member, path) && !isSelected(member);
        });
    });
}

bool ClutterModel::insert(const std::string& path) {
    if (auto found = listed_.find(path); found != listed_.end()) return insertAt(found->second);
    // Unlisted: selected only if chosen before the lists changed, or inside a selected folder.
    return isSelected(path);
}

bool ClutterModel::insertAt(std::uint32_t index) {
    if (isSelectedAt(index)) return true;
    if (!canSelectAt(index)) return false;
    picked_[index] = 1;
    ++pickedCount_;
    chosenAt(index);
    return true;
}

bool ClutterModel::erase(const std::string& path) {
    if (auto found = listed_.find(path); found != listed_.end()) return eraseAt(found->second);
    if (unlisted_.erase(path) == 0) return false;
    // Listed nowhere, so it weighs nothing and covers nothing.
    const bool follow = selectedBytes_.first == selectionVersion_ && selectedFolders_.empty();
    ++selectionVersion_;
    if (follow) selectedBytes_.first = selectionVersion_;
    selectionWhole_ = true; // no index to tell; no row shows it either
    changes_.touch();
    return true;
}

bool ClutterModel::eraseAt(std::uint32_t index) {
    if (!picked_[index]) return false;
    picked_[index] = 0;
    --pickedCount_;
    chosenAt(index);
    return true;
}

void ClutterModel::chosenAt(std::uint32_t index) {
    // Without folders in play the selected bytes follow the one path.
    const bool follow = selectedBytes_.first == selectionVersion_ && selectedFolders_.empty();
    ++selectionVersion_;
    if (folderAt_[index]) {
        // A folder covers everything inside it: more than this path changes its look.
        std::string path(keyAt_[index]);
        std::erase(selectedFolders_, path);
        if (picked_[index]) selectedFolders_.push_back(std::move(path));
        selectionWhole_ = true;
    } else {
        if (follow) {
            selectedBytes_.second += picked_[index] ? sizeAt_[index] : -sizeAt_[index];
            selectedBytes_.first = selectionVersion_;
        }
        selectionChange_.push_back(index);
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

const std::vector<std::uint32_t>* ClutterModel::shownIndices(ClutterTab tab) const {
    switch (tab) {
    case ClutterTab::large:
        return visibleLarge().size() == largeShownAt_.size() ? &largeShownAt_ : nullptr;
    case ClutterTab::downloads:
        return visibleDownloads().size() == downloadsShownAt_.size() ? &downloadsShownAt_ : nullptr;
    case ClutterTab::duplicates:
        return suggestedAt_[0] ? &*suggestedAt_[0] : nullptr;
    case ClutterTab::photos:
        return suggestedAt_[1] ? &*suggestedAt_[1] : nullptr;
    }
    return nullptr;
}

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
            for (const auto& item : visibleDownloads()) urls.push_back(item.url);
        } else if (tab == ClutterTab::duplicates) {
            suggested(duplicateGroups_);
        } else {
            suggested(photoGroups_);
        }
        if (!groups || selected) {
            setAll(urls, selected);
            return;
        }
    }
    {
        Transaction change(changes_, selectionAnimation);
        if (selected) {
            // One at a time, so each test sees the members added before it.
            for (std::uint32_t index : *shown) insertAt(index);
        } else if (!groups) {
            for (std::uint32_t index : *shown) eraseAt(index);
        } else {
            // Every member of the tab's groups, suggested or not.
            const std::size_t first = tab == ClutterTab::duplicates ? 0 : duplicateGroupCount_;
            const std::size_t last = tab == ClutterTab::duplicates ? duplicateGroupCount_ : members_.size();
            for (std::size_t group = first; group < last; ++group) {
                for (std::uint32_t index : members_[group]) eraseAt(index);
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
    if (const std::vector<std::uint32_t>* shown = shownIndices(tab)) {
        for (std::uint32_t index : *shown) {
            if (isSelectedAt(index)) {
                anyCovered = true;
            } else if (!anyOpen && canSelectAt(index)) {
                anyOpen = true;
            }
            if (anyCovered && anyOpen) break;
        }
        if (!anyCovered) return SelectionState::none;
        return anyOpen ? SelectionState::some : SelectionState::all;
    }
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
        for (const auto& file : visibleLarge()) count(clutterPathKey(file.path));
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
    for (const auto& path : selection()) {
        if (!isInsideSelectedFolder(path)) paths.push_back(path);
    }
    return paths;
}

std::int64_t ClutterModel::selectedBytes() const {
    if (selectedBytes_.first == selectionVersion_) return selectedBytes_.second;
    std::int64_t sum = 0;
    for (std::uint32_t index = 0; index < picked_.size(); ++index) {
        if (picked_[index] && !isInsideSelectedFolder(keyAt_[index])) sum += sizeAt_[index];
    }
    selectedBytes_ = {selectionVersion_, sum};
    return sum;
}

} // namespace vuzavo
