#pragma once

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

// The user's remembered choice of what to clean: per category a whole-category default
// ("selectionDefault.<id>") and per item an explicit choice ("selectionItems.<id>", item id to
// Bool). Only choices that differ from the category's default are kept; a dictionary that also
// lists items equal to the default (as earlier versions wrote it) reads the same. Without a
// fixture home the choices live in the given settings store; under a fixture home in a
// process-wide memory store instead, so scripted runs start from the catalogue defaults and
// leave the user's settings alone. Called from the main thread.
//
// Choices are kept in memory and written to the store once per burst of changes: with a
// scheduler, a second after the first change of a burst; without one, at once. `flush()` writes
// what is pending now (before a clean, at quit); destruction flushes too.
class SelectionStore {
public:
    // The user's settings store.
    explicit SelectionStore(Scheduler* scheduler = nullptr);
    // `live` stands in for the user's settings store (tests).
    explicit SelectionStore(daziru::platform::UserDefaults& live, Scheduler* scheduler = nullptr);
    ~SelectionStore();
    SelectionStore(const SelectionStore&) = delete;
    SelectionStore& operator=(const SelectionStore&) = delete;

    // The pieces of the launch hook DAZIRU_SELECT (none by default); fixture home only.
    void useSelectHook(std::vector<std::string> entries) { selectHook_ = std::move(entries); }

    // DAZIRU_SELECT naming the category (fixture home only), else the stored category default,
    // else the catalogue's preselection.
    bool baseSelection(const ScanCategory& category) const;
    // The stored item choices of the category (those that differ from its default).
    std::map<std::string, bool> itemSelections(std::string_view categoryID) const;
    // Remembers every item's `selected` flag; choices of items no longer present stay.
    void save(const ScanCategory& category);
    // Remembers the `selected` flags of the items at the given indices.
    void saveItems(const ScanCategory& category, const std::vector<std::size_t>& changed);
    // The whole-category default, written when the user toggles a whole category; item choices
    // equal to it are no longer needed.
    void saveDefault(std::string_view categoryID, bool selected);
    // The user set every present item of the category, and its default, to `selected`: the
    // present items lose their own choices, choices of items no longer present stay.
    void saveCategory(const ScanCategory& category, bool selected);

    // Writes the pending changes to the store now.
    void flush();
    // Whether changes wait to be written.
    bool hasPendingChanges() const;

    // A "DAZIRU_SELECT" entry "<category id>=<text>" forces the category's items: selected when
    // the item id contains one of the texts. Fixture home only; absent when no entry applies.
    std::optional<bool> forcedSelection(std::string_view itemID, std::string_view categoryID) const;

    // An item's flag: forced, else its stored choice, else the category's base selection.
    bool resolvedSelection(const ScanItem& item, const ScanCategory& category) const;
    // Sets every item's `selected` flag by `resolvedSelection`.
    void applySelections(ScanCategory& category) const;

    // Seconds from the first change of a burst to its write.
    static constexpr double flushDelay = 1.0;

private:
    friend struct SelectionStoreTestAccess;
    // Starts the fixture-mode memory store empty again.
    static void forgetFixtureMemory();

    struct Choices {
        std::unordered_map<std::string, bool> items;
        std::optional<bool> storedDefault;
        bool itemsChanged = false;
        bool defaultChanged = false;
    };

    daziru::platform::UserDefaults& store() const;
    // The category's choices, read from the store on first use.
    Choices& choices(std::string_view categoryID) const;
    void remember(Choices& choices, const ScanItem& item, bool base);
    void changed();

    daziru::platform::UserDefaults& live_;
    Scheduler* scheduler_;
    std::vector<std::string> selectHook_;
    TimerHandle pendingFlush_;
    // What is cached belongs to one store (and, for the fixture memory, one reset of it).
    mutable daziru::platform::UserDefaults* cachedFor_ = nullptr;
    mutable unsigned cachedGeneration_ = 0;
    mutable std::map<std::string, Choices, std::less<>> cache_;
};

} // namespace vuzavo
