#pragma once

#include "DaziruPlatform/FileIdentity.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

enum class CleanupSection { system, developer, ai, mailTrash, downloads };
enum class ItemRule { topLevel, secondLevel, pubPackages, simulators, ollama, installers };
enum class RemovalMethod { trash, permanent, simulator };

// Every section, in the order the screens list them.
const std::array<CleanupSection, 5>& allCleanupSections();
std::string_view rawValue(CleanupSection section);
std::optional<CleanupSection> cleanupSectionFromRawValue(std::string_view raw);

// Where a home-relative place of the catalogue lies: under the home folder (or the fixture
// home), except that with the live places ".cache", ".config" and ".local/share" stand for the
// XDG cache, config and data homes, wherever the user keeps them.
std::string placePath(std::string_view relative);

// One removable thing inside a category: a folder, a file, a simulator device, a local model.
struct ScanItem {
    // The category root as written in the catalogue, "/" and the item key (the item's path
    // relative to that root): stable between scans and independent of the fixture home.
    std::string id;
    std::string title;
    std::optional<std::string> subtitle;
    std::int64_t bytes = 0; // allocated bytes on disk
    std::string root;       // resolved category root the item was found under
    std::string path;       // root + "/" + item key
    // A derived category that takes this item instead of the one that found it.
    std::optional<std::string> group;
    bool selected = false;
    // A folder that could not be listed (no permission): its size is unknown, nothing of it is
    // removed, and a clean that takes it reports it kept for want of permission.
    bool unreadable = false;
    // What the scan saw at the root and at the item; a removal acts only while both still are.
    std::optional<daziru::platform::FileIdentity> rootIdentity;
    std::optional<daziru::platform::FileIdentity> identity;

    bool operator==(const ScanItem&) const = default;
};

// A place where only some entries are items (the Linux table uses these where a cache or log
// lies among things that hold state): below `folder` (home-relative; a "*" component stands for
// each folder at that level, "" for the home itself) the entries whose names match one of
// `names` (shell patterns), each measured whole.
struct PickedPlace {
    enum class Kind { folders, files };

    std::string folder;
    std::vector<std::string> names;
    Kind kind = Kind::files;
    bool anyDepth = false; // also in every folder below `folder`

    // Its folder (the part before any "*") exists under the home folder and, when it names its
    // entries exactly, one of them does.
    bool exists() const;
    // The folder as shown to the user: the part before any "*".
    std::string shownFolder() const;

    bool operator==(const PickedPlace&) const = default;
};

// Which table of places the catalogue uses: the macOS places under a fixture home, the Linux
// places on a live home.
enum class PlaceTable { fixture, live };

// One catalogue row plus its state in the current scan.
struct ScanCategory {
    enum class State { idle, running, finished };

    std::string id;
    std::string symbol;
    CleanupSection section = CleanupSection::system;
    std::vector<std::string> roots; // relative to the home folder, in order of preference
    ItemRule rule = ItemRule::topLevel;
    bool preselected = false;
    RemovalMethod removal = RemovalMethod::trash;
    bool needsFullDiskAccess = false;
    bool usedByXcode = false;
    std::optional<std::string> derivedFrom;
    std::set<std::string> excluded;  // item keys never listed
    std::vector<PickedPlace> picked; // after the roots; Linux table only

    // Owned by the scan model.
    std::int64_t bytes = 0;
    std::vector<ScanItem> items;
    State state = State::idle;
    bool partiallyDenied = false;
    bool locked = false;
    bool visible = false;
    bool dissolved = false;

    bool operator==(const ScanCategory&) const = default;

    // Whether the category has any place on this system; one without is never shown or scanned.
    bool hasPlaces() const { return !roots.empty() || !picked.empty(); }
    // The first root (or picked folder) that exists, or the first, as placePath() finds it: "~/"
    // and the rest under the home, else the whole path.
    std::string displayPath() const;
    // Each root as placePath() finds it, in root order.
    std::vector<std::string> urls() const;
    std::int64_t selectedBytes() const;
    int selectedCount() const;

    // The fixed catalogue of 21 categories, in scanning order, with the places of this run: the
    // fixture table under a fixture home, else the Linux table. Both are built once.
    static const std::vector<ScanCategory>& all();
    static const std::vector<ScanCategory>& all(PlaceTable table);
    static const ScanCategory* find(std::string_view id);
};

} // namespace vuzavo
