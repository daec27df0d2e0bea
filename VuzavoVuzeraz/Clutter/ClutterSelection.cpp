/*
 * Keeps track of which listed files are chosen for removal and which may still be chosen. A
 * rebuild turns the four result lists into numbers in path order, with sizes, locks and groups
 * held in arrays under those numbers; calls by path look up the number and continue there.
 * Choosing one more path is refused when a group would be left without a member that stays. Each
 * change of choice raises choicesVersion_, which tells the cached path set and byte sum that they
 * are stale. Changed numbers collect until settle passes them on.
 */
#include "VuzavoVuzeraz/Clutter/ClutterSelection.h"

#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Shell/FixtureClutterFileOperations.h"

#include <algorithm>

namespace vuzavo {

namespace platform = daziru::platform;

// MARK: Index

std::int64_t ClutterSelection::length(const std::string& key) const {
    // lengths_ holds just the logical sizes that differ from the allocated ones, so a miss falls
    // back to the allocated size, and an unknown path gives 0.
    if (auto found = lengths_.find(key); found != lengths_.end()) return found->second;
    auto size = sizes_.find(key);
    return size == sizes_.end() ? 0 : size->second;
}

void ClutterSelection::rebuild(const Lists& lists) {
    // The choices outlive the lists: carried over by path.
    std::set<std::string> chosen = paths();
    // Raised on each rebuild, whereas choicesVersion_ also moves when a choice changes.
    ++version_;
    ++choicesVersion_; // the sizes behind the chosen bytes
    // Numbers are handed out anew below, so single numbers noted in change_ no longer mean the
    // same paths.
    whole_ = true;
    std::map<std::string, std::int64_t> sizes;
    std::map<std::string, ClutterTab> membership;
    std::map<std::string, std::vector<std::vector<std::string>>> groupsOf;
    std::set<std::string> library;
    std::set<std::string> folders;
    std::set<std::string> held; // installed programs in Downloads
    std::set<std::string> ageSensitive;
    std::map<std::string, std::int64_t> lengths;
    std::vector<std::vector<std::string>> allGroups;

    // emplace keeps the first entry, so the order of the blocks below decides. A file in both the
    // large list and Downloads keeps the size and tab from the large list.
    auto enter = [&](const std::string& key, std::int64_t size, ClutterTab tab) {
        sizes.emplace(key, size);
        membership.emplace(key, tab);
    };
    if (lists.large) {
        for (const auto& file : *lists.large) {
            std::string key = clutterPathKey(file.path);
            enter(key, file.allocatedSize, ClutterTab::large);
            // Stored for a difference only: 8192 logical against 4096 allocated gets an entry,
            // 4096 against 4096 none.
            if (file.logicalSize != file.allocatedSize) lengths.emplace(key, file.logicalSize);
            // Marks files listed as old on the strength of a file system date alone.
            if (file.reasons.contains(daziru::clutter::ClutterReason::old) &&
                file.lastUsedSource == daziru::clutter::UsageDateSource::fileSystem) {
                ageSensitive.insert(key);
            }
        }
    }
    // A group's members by path, each entered with its size; `locked` marks those that stay.
    auto enterGroup = [&](const auto& members, ClutterTab tab, auto path, auto size, auto locked) {
        std::vector<std::string> keys;
        for (const auto& member : members) keys.push_back(clutterPathKey(path(member)));
        // Duplicate groups go in before photo groups, and eraseGroups relies on that order to tell
        // the two apart.
        allGroups.push_back(keys);
        for (std::size_t index = 0; index < keys.size(); ++index) {
            enter(keys[index], size(members[index]), tab);
            groupsOf[keys[index]].push_back(keys);
            if (locked(members[index])) library.insert(keys[index]);
        }
    };
    if (lists.duplicates) {
        for (const auto& group : *lists.duplicates) {
            enterGroup(
                group.files, ClutterTab::duplicates, [](const auto& file) { return file.path; },
                [](const auto& file) { return file.allocatedSize; }, [](const auto&) { return false; });
        }
    }
    if (lists.photos) {
        for (const auto& group : *lists.photos) {
            enterGroup(
                group.photos, ClutterTab::photos, [](const auto& photo) { return photo.url; },
                [](const auto& photo) { return photo.fileSize; },
                [](const auto& photo) { return photo.isInPhotosLibrary; });
        }
    }
    if (lists.downloads) {
        for (const auto& item : *lists.downloads) {
            std::string key = clutterPathKey(item.url);
            enter(key, item.allocatedSize, ClutterTab::downloads);
            if (item.isDirectory) folders.insert(key);
            if (item.startedBy) held.insert(key);
        }
    }
    // For each listed folder, collects the groups with a member somewhere inside it. Choosing
    // /d/kit also takes /d/kit/x.zip, so that file's group must be checked too.
    std::map<std::string, std::vector<std::vector<std::string>>> folderGroups;
    for (const auto& folder : folders) {
        for (const auto& members : allGroups) {
            bool inside = std::any_of(members.begin(), members.end(), [&](const std::string& member) {
                return platform::isStrictlyInside(member, folder);
            });
            if (inside) folderGroups[folder].push_back(members);
        }
    }
    sizes_ = std::move(sizes);
    membership_ = std::move(membership);
    groupsOf_ = std::move(groupsOf);
    folderGroups_ = std::move(folderGroups);
    libraryPaths_ = std::move(library);
    folders_ = std::move(folders);
    held_ = std::move(held);
    ageSensitive_ = std::move(ageSensitive);
    lengths_ = std::move(lengths);

    // Numbers in path order.
    listed_.clear();
    listed_.reserve(sizes_.size());
    keyAt_.clear();
    sizeAt_.clear();
    lockedAt_.clear();
    folderAt_.clear();
    heldAt_.clear();
    // sizes_ is a sorted map, so rising numbers mean rising paths, which paths() uses when it
    // fills its set.
    for (const auto& [key, size] : sizes_) {
        listed_.emplace(key, static_cast<std::uint32_t>(keyAt_.size()));
        keyAt_.push_back(key);
        sizeAt_.push_back(size);
        // Locked either by where the path lies or because the photo list flagged it. canSelectAt
        // refuses such an entry outright.
        lockedAt_.push_back(daziru::clutter::SystemPaths::isInsidePhotosLibrary(key) || libraryPaths_.contains(key));
        folderAt_.push_back(folders_.contains(key));
        heldAt_.push_back(held_.contains(key));
    }
    // Every key passed to this lookup was entered in sizes_ above, so it has a number.
    auto at = [&](const std::string& key) { return listed_.at(key); };
    groupsAt_.assign(keyAt_.size(), {});
    members_.clear();
    for (const auto& members : allGroups) {
        std::vector<std::uint32_t> numbers;
        for (const auto& member : members) numbers.push_back(at(member));
        // members_.size() is the number this group is about to get, so it must be read before the
        // push below.
        for (std::uint32_t number : numbers) groupsAt_[number].push_back(static_cast<std::uint32_t>(members_.size()));
        members_.push_back(std::move(numbers));
    }
    // The border between the two kinds of group: with 5 duplicate and 2 photo groups, 0 to 4 are
    // duplicates and 5 to 6 photos.
    duplicateGroupCount_ = lists.duplicates ? lists.duplicates->size() : 0;
    largeAt_.clear();
    // Remembers which buffer the numbers were made from, so that largeIndices can recognise the
    // same list later.
    largeIndexed_ = lists.large ? lists.large->data() : nullptr;
    if (lists.large) {
        for (const auto& file : *lists.large) largeAt_.push_back(at(clutterPathKey(file.path)));
    }
    downloadsAt_.clear();
    downloadsIndexed_ = lists.downloads ? lists.downloads->data() : nullptr;
    if (lists.downloads) {
        for (const auto& item : *lists.downloads) downloadsAt_.push_back(at(clutterPathKey(item.url)));
    }
    auto suggestions = [&](const auto* groups) -> std::optional<std::vector<std::uint32_t>> {
        std::vector<std::uint32_t> numbers;
        // A missing list yields an empty set of suggestions. That differs from nullopt, which a
        // single unlisted path causes for the whole tab.
        if (!groups) return numbers;
        for (const auto& group : *groups) {
            for (const auto& url : group.suggestedRemovals) {
                auto number = indexOf(clutterPathKey(url));
                if (!number) return std::nullopt;
                numbers.push_back(*number);
            }
        }
        return numbers;
    };
    suggestedAt_[0] = suggestions(lists.duplicates);
    suggestedAt_[1] = suggestions(lists.photos);
    // Needs the new numbers and folder flags, so it comes after they are filled. Choices no longer
    // listed end up in unlisted_.
    place(chosen);
    // place keeps each chosen path in one form or another, so the set can serve as the cache as it
    // is.
    paths_ = std::move(chosen);
    pathsBuilt_ = choicesVersion_;
}

const std::vector<std::uint32_t>*
ClutterSelection::largeIndices(const std::vector<daziru::clutter::ClutterFile>& list) const {
    // The numbers match the list position by position, which holds just for the vector indexed
    // last. Another buffer or length gives null.
    return largeIndexed_ == list.data() && largeAt_.size() == list.size() ? &largeAt_ : nullptr;
}

const std::vector<std::uint32_t>*
ClutterSelection::downloadIndices(const std::vector<daziru::clutter::DownloadItem>& list) const {
    return downloadsIndexed_ == list.data() && downloadsAt_.size() == list.size() ? &downloadsAt_ : nullptr;
}

const std::vector<std::uint32_t>* ClutterSelection::suggested(ClutterTab tab) const {
    // Photos have their own slot; any other tab reads the one for duplicates.
    const auto& numbers = suggestedAt_[tab == ClutterTab::photos ? 1 : 0];
    return numbers ? &*numbers : nullptr;
}

// MARK: Reads

const std::set<std::string>& ClutterSelection::paths() const {
    // Rebuilt on demand: several changes in a row cost one refill at the next read.
    if (pathsBuilt_ == choicesVersion_) return paths_;
    paths_ = unlisted_;
    for (std::uint32_t index = 0; index < picked_.size(); ++index) {
        // Numbers rise with the paths, so the end is usually the right place. The hint affects
        // speed alone, and an unlisted path that sorts later does no harm.
        if (picked_[index]) paths_.emplace_hint(paths_.end(), keyAt_[index]);
    }
    pathsBuilt_ = choicesVersion_;
    return paths_;
}

bool ClutterSelection::isInsideSelectedFolder(std::string_view path) const {
    return std::any_of(selectedFolders_.begin(), selectedFolders_.end(),
                       [&](const std::string& folder) { return platform::isStrictlyInside(path, folder); });
}

bool ClutterSelection::isSelected(const std::string& path) const {
    if (auto found = listed_.find(path); found != listed_.end()) return isSelectedAt(found->second);
    // A path without a number counts as chosen if it was carried over or lies inside a chosen
    // folder.
    return unlisted_.contains(path) || isInsideSelectedFolder(path);
}

std::optional<std::uint32_t> ClutterSelection::indexOf(std::string_view path) const {
    auto found = listed_.find(path);
    return found == listed_.end() ? std::nullopt : std::optional(found->second);
}

bool ClutterSelection::canSelect(const std::string& path) const {
    // Only what a result list holds.
    const auto listed = listed_.find(path);
    return listed != listed_.end() && canSelectAt(listed->second);
}

bool ClutterSelection::isHeld(const std::string& path) const {
    const auto listed = listed_.find(path);
    // Being held is separate from canSelect, which does not look at it; state and stateAt ask for
    // both.
    return listed != listed_.end() && isHeldAt(listed->second);
}

bool ClutterSelection::canSelectAt(std::uint32_t index) const {
    if (lockedAt_[index]) return false;
    const std::string_view path = keyAt_[index];
    // Every group that the path (or, for a folder, something inside it) belongs to keeps one member
    // that stays: not the path, not inside it and not chosen already.
    auto safe = [&](std::uint32_t group) {
        // With a and b of a, b, c chosen, c finds no other member that stays and is refused. With
        // just a chosen, c passes thanks to b.
        return std::any_of(members_[group].begin(), members_[group].end(), [&](std::uint32_t member) {
            return member != index && !platform::isStrictlyInside(keyAt_[member], path) && !isSelectedAt(member);
        });
    };
    // A path in no group passes, since all_of is true for an empty range.
    if (!std::all_of(groupsAt_[index].begin(), groupsAt_[index].end(), safe)) return false;
    // Just a folder can take other files with it, so a plain file is done here.
    if (folderGroups_.empty() || !folderAt_[index]) return true;
    auto found = folderGroups_.find(std::string(path));
    if (found == folderGroups_.end()) return true;
    // The same test for groups reaching into the folder. If both copies lie inside /d/kit, the
    // folder is refused; one unchosen copy outside it is enough to allow it.
    return std::all_of(found->second.begin(), found->second.end(), [&](const std::vector<std::string>& members) {
        return std::any_of(members.begin(), members.end(), [&](const std::string& member) {
            return member != path && !platform::isStrictlyInside(member, path) && !isSelected(member);
        });
    });
}

// Of three unlocked copies, one chosen gives some, as another could follow. Two chosen give all,
// as the last must stay. An empty list gives none.
SelectionState ClutterSelection::state(const std::vector<std::string>& urls) const {
    bool anyCovered = false;
    bool anyOpen = false; // not covered, and could be
    for (const auto& url : urls) {
        std::string key = clutterPathKey(url);
        if (isSelected(key)) {
            // Once one open path is known, the costlier canSelect is skipped for the rest.
            anyCovered = true;
        } else if (!anyOpen && canSelect(key) && !isHeld(key)) {
            anyOpen = true;
        }
    }
    if (!anyCovered) return SelectionState::none;
    // Locked members (last copies, Photos-library photos) keep nothing from counting as all.
    return anyOpen ? SelectionState::some : SelectionState::all;
}

SelectionState ClutterSelection::stateAt(const std::vector<std::uint32_t>& indices) const {
    bool anyCovered = false;
    bool anyOpen = false;
    for (std::uint32_t index : indices) {
        if (isSelectedAt(index)) {
            anyCovered = true;
        } else if (!anyOpen && canSelectAt(index) && !isHeldAt(index)) {
            anyOpen = true;
        }
        // Both flags set can only mean some, so the remaining numbers cannot change the answer.
        if (anyCovered && anyOpen) break;
    }
    if (!anyCovered) return SelectionState::none;
    return anyOpen ? SelectionState::some : SelectionState::all;
}

std::vector<std::string> ClutterSelection::removable() const {
    std::vector<std::string> result;
    for (const auto& path : paths()) {
        // A path inside a chosen folder goes with that folder, so listing it too would name it
        // twice.
        if (!isInsideSelectedFolder(path)) result.push_back(path);
    }
    return result;
}

std::int64_t ClutterSelection::bytes() const {
    if (bytes_.first == choicesVersion_) return bytes_.second;
    std::int64_t sum = 0;
    for (std::uint32_t index = 0; index < picked_.size(); ++index) {
        // Skips what a chosen folder already covers: a folder of 900 with a chosen file of 100
        // inside counts 900, not 1000. Unlisted choices have no size here and add nothing.
        if (picked_[index] && !isInsideSelectedFolder(keyAt_[index])) sum += sizeAt_[index];
    }
    bytes_ = {choicesVersion_, sum};
    return sum;
}

// Closes a round of changes. An empty changed_ says that anything may look different; otherwise it
// holds the numbers that changed, possibly with repeats.
void ClutterSelection::settle() {
    if (whole_) {
        changed_.reset();
    } else {
        changed_ = std::move(change_);
    }
    change_.clear();
    whole_ = false;
}

// MARK: Changes

bool ClutterSelection::assign(std::set<std::string> chosen) {
    // An equal set changes nothing, so the caches stay valid and touch is not called.
    if (chosen == paths()) return false;
    // Takes the set as given, without the checks that insertAt makes.
    place(chosen);
    ++choicesVersion_;
    whole_ = true;
    paths_ = std::move(chosen);
    pathsBuilt_ = choicesVersion_;
    touch();
    return true;
}

// Sets the choices from scratch against the current numbers. Callers raise choicesVersion_
// themselves.
void ClutterSelection::place(const std::set<std::string>& chosen) {
    picked_.assign(keyAt_.size(), 0);
    pickedCount_ = 0;
    unlisted_.clear();
    selectedFolders_.clear();
    for (const auto& path : chosen) {
        if (auto found = listed_.find(path); found != listed_.end()) {
            picked_[found->second] = 1;
            ++pickedCount_;
            if (folderAt_[found->second]) selectedFolders_.push_back(path);
        } else {
            unlisted_.insert(path);
        }
    }
}

// Returns whether the path is chosen after the call, not whether the call changed anything.
bool ClutterSelection::insert(const std::string& path) {
    if (auto found = listed_.find(path); found != listed_.end()) return insertAt(found->second);
    // Unlisted: chosen only if chosen before the lists changed, or inside a chosen folder.
    return isSelected(path);
}

bool ClutterSelection::insertAt(std::uint32_t index) {
    if (isSelectedAt(index)) return true;
    if (!canSelectAt(index)) return false;
    picked_[index] = 1;
    ++pickedCount_;
    // Must follow the change to picked_, which chosenAt reads to tell choosing from dropping.
    chosenAt(index);
    return true;
}

bool ClutterSelection::erase(const std::string& path) {
    if (auto found = listed_.find(path); found != listed_.end()) return eraseAt(found->second);
    if (unlisted_.erase(path) == 0) return false;
    // Listed nowhere, so it weighs nothing and covers nothing.
    const bool follow = bytes_.first == choicesVersion_ && selectedFolders_.empty();
    ++choicesVersion_;
    // The sum is unchanged, so it is carried to the new version instead of being added up again.
    if (follow) bytes_.first = choicesVersion_;
    whole_ = true; // no index to tell; no row shows it either
    touch();
    return true;
}

bool ClutterSelection::eraseAt(std::uint32_t index) {
    // Looks at the entry's own mark. A file covered merely by its folder has none, so the call
    // returns false.
    if (!picked_[index]) return false;
    picked_[index] = 0;
    --pickedCount_;
    chosenAt(index);
    return true;
}

void ClutterSelection::eraseGroups(ClutterTab tab) {
    const bool duplicates = tab == ClutterTab::duplicates;
    const std::size_t first = duplicates ? 0 : duplicateGroupCount_;
    const std::size_t last = duplicates ? duplicateGroupCount_ : members_.size();
    for (std::size_t group = first; group < last; ++group) {
        // A path in two groups is dropped once; the second call finds no mark and does nothing.
        for (std::uint32_t index : members_[group]) eraseAt(index);
    }
}

void ClutterSelection::chosenAt(std::uint32_t index) {
    // Without folders in play the chosen bytes follow the one path.
    const bool follow = bytes_.first == choicesVersion_ && selectedFolders_.empty();
    ++choicesVersion_;
    if (folderAt_[index]) {
        // A folder covers everything inside it: more than this path changes its look.
        std::string path(keyAt_[index]);
        // Removed first in either case, so choosing a folder cannot list it twice.
        std::erase(selectedFolders_, path);
        if (picked_[index]) selectedFolders_.push_back(std::move(path));
        whole_ = true;
    } else {
        if (follow) {
            // picked_ already has the new value: with a sum of 500 and a size of 120, choosing
            // gives 620 and dropping it again 500.
            bytes_.second += picked_[index] ? sizeAt_[index] : -sizeAt_[index];
            bytes_.first = choicesVersion_;
        }
        change_.push_back(index);
    }
    touch();
}

} // namespace vuzavo
