#pragma once

#include "DaziruClutter/DownloadsReviewer.h"
#include "DaziruClutter/DuplicateFinder.h"
#include "DaziruClutter/LargeOldFileFinder.h"
#include "DaziruClutter/SimilarPhotoFinder.h"
#include "VuzavoVuzeraz/Clutter/ClutterTab.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vuzavo {

// The Clutter screen's choices: one set of path keys across the four lists, kept beside the
// model the way an item view keeps its selection model. Only listed paths can be chosen, never a
// photo inside a Photos library, every duplicate or photo group keeps one member unchosen, and a
// chosen Downloads folder covers everything inside it.
//
// The choices are a flag per path of an index built from the result lists (so that a choice over
// tens of thousands of long, alike paths needs no lookups), plus the chosen paths no list holds
// (yet); they outlive a rebuild of the index, carried over by path. Used on one thread.
class ClutterSelection {
public:
    // The result lists the index is built from; null for a list not there.
    struct Lists {
        const std::vector<daziru::clutter::ClutterFile>* large = nullptr;
        const std::vector<daziru::clutter::DuplicateGroup>* duplicates = nullptr;
        const std::vector<daziru::clutter::SimilarPhotoGroup>* photos = nullptr;
        const std::vector<daziru::clutter::DownloadItem>* downloads = nullptr;
    };

    // Called after every change of the choices, so the owner can publish it.
    void onChange(std::function<void()> touched) { touched_ = std::move(touched); }

    // Rebuilds the index from the lists, keeping the choices.
    void rebuild(const Lists& lists);
    // Counts the rebuilds of the index.
    std::uint64_t version() const { return version_; }

    // Reads.
    // Built on the first read after a change.
    const std::set<std::string>& paths() const;
    // Whether anything is chosen, without building the set.
    bool isEmpty() const { return pickedCount_ == 0 && unlisted_.empty(); }
    // Chosen itself, or inside a chosen folder.
    bool isSelected(const std::string& path) const;
    bool canSelect(const std::string& path) const;
    // The same by a path's number in the index (valid until the next rebuild); indexOf finds it.
    std::optional<std::uint32_t> indexOf(std::string_view path) const;
    bool isSelectedAt(std::uint32_t index) const {
        return picked_[index] || (!selectedFolders_.empty() && isInsideSelectedFolder(keyAt_[index]));
    }
    bool canSelectAt(std::uint32_t index) const;
    // An installed program in Downloads (or a folder holding one): chosen only by hand, so a
    // choice of everything shown passes it by and counts as all without it.
    bool isHeld(const std::string& path) const;
    bool isHeldAt(std::uint32_t index) const { return heldAt_[index] != 0; }
    // All when every covered-or-not member is covered, locked or held; none when nothing is covered.
    SelectionState state(const std::vector<std::string>& urls) const;
    SelectionState stateAt(const std::vector<std::uint32_t>& indices) const;
    // The chosen paths that no chosen folder covers: what a removal takes.
    std::vector<std::string> removable() const;
    std::int64_t bytes() const;
    bool isInsideSelectedFolder(std::string_view path) const;

    // The paths (by index) whose own choice the last settled step made or undid, in order; none
    // when more may have changed their look (all choices replaced, a folder chosen, a rebuild).
    const std::optional<std::vector<std::uint32_t>>& changed() const { return changed_; }
    // Ends a step: what changed since the last one becomes `changed()`.
    void settle();

    // The index.
    const std::map<std::string, std::int64_t>& sizes() const { return sizes_; }
    // A path's length: a large file's own, which a sparse file's size on disk falls far short
    // of; for the other entries their size.
    std::int64_t length(const std::string& key) const;
    const std::map<std::string, ClutterTab>& membership() const { return membership_; }
    const std::map<std::string, std::vector<std::vector<std::string>>>& groupsOf() const { return groupsOf_; }
    const std::map<std::string, std::vector<std::vector<std::string>>>& folderGroups() const { return folderGroups_; }
    const std::set<std::string>& libraryPaths() const { return libraryPaths_; }
    const std::set<std::string>& folders() const { return folders_; }
    const std::vector<std::string>& selectedFolders() const { return selectedFolders_; }
    // Old large files dated by the file system only (a content thumbnail would make them look used).
    const std::set<std::string>& ageSensitive() const { return ageSensitive_; }
    // Per entry of a list, its index; null when that list is not the one indexed.
    const std::vector<std::uint32_t>* largeIndices(const std::vector<daziru::clutter::ClutterFile>& list) const;
    const std::vector<std::uint32_t>* downloadIndices(const std::vector<daziru::clutter::DownloadItem>& list) const;
    // The suggested removals of the duplicate or photo groups; null when some are not indexed.
    const std::vector<std::uint32_t>* suggested(ClutterTab tab) const;

    // Changes.
    // Replaces every choice; false when they were the same.
    bool assign(std::set<std::string> paths);
    // Adds a path when the rules allow it; whether it is chosen afterwards.
    bool insert(const std::string& path);
    bool insertAt(std::uint32_t index);
    // Takes a path chosen by itself out; whether it was.
    bool erase(const std::string& path);
    bool eraseAt(std::uint32_t index);
    // Takes out every member of the duplicate or photo groups.
    void eraseGroups(ClutterTab tab);

private:
    void place(const std::set<std::string>& paths);
    void chosenAt(std::uint32_t index);
    void touch() {
        if (touched_) touched_();
    }

    std::function<void()> touched_;
    std::uint64_t version_ = 0;

    std::map<std::string, std::int64_t> sizes_;
    std::map<std::string, ClutterTab> membership_;
    std::map<std::string, std::vector<std::vector<std::string>>> groupsOf_;
    std::map<std::string, std::vector<std::vector<std::string>>> folderGroups_;
    std::set<std::string> libraryPaths_;
    std::set<std::string> folders_;
    std::set<std::string> held_;
    std::set<std::string> ageSensitive_;
    std::map<std::string, std::int64_t> lengths_; // large files whose length is not their size

    // The index by number; listed_ finds a path's number (its keys live in sizes_).
    std::unordered_map<std::string_view, std::uint32_t> listed_;
    std::vector<std::string_view> keyAt_;
    std::vector<std::int64_t> sizeAt_;
    std::vector<std::uint8_t> lockedAt_;               // in a Photos library
    std::vector<std::uint8_t> folderAt_;               // a Downloads folder
    std::vector<std::uint8_t> heldAt_;                 // an installed program in Downloads
    std::vector<std::vector<std::uint32_t>> groupsAt_; // the groups each belongs to
    std::vector<std::vector<std::uint32_t>> members_;  // each group's members: duplicates, then photos
    std::size_t duplicateGroupCount_ = 0;
    std::vector<std::uint32_t> largeAt_;
    const void* largeIndexed_ = nullptr;
    std::vector<std::uint32_t> downloadsAt_;
    const void* downloadsIndexed_ = nullptr;
    std::optional<std::vector<std::uint32_t>> suggestedAt_[2];

    // The choices: a flag per indexed path, the chosen paths no list holds, the chosen folders.
    std::vector<std::uint8_t> picked_;
    std::size_t pickedCount_ = 0;
    std::set<std::string> unlisted_;
    std::vector<std::string> selectedFolders_;
    std::uint64_t choicesVersion_ = 0;
    mutable std::set<std::string> paths_; // built from the flags and unlisted_ by paths()
    mutable std::uint64_t pathsBuilt_ = ~std::uint64_t(0);
    mutable std::pair<std::uint64_t, std::int64_t> bytes_{~std::uint64_t(0), 0};

    // Changes since the last settle, and those of the settled step.
    std::vector<std::uint32_t> change_;
    bool whole_ = false;
    std::optional<std::vector<std::uint32_t>> changed_;
};

} // namespace vuzavo
