#pragma once

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

// The user's remembered choice of what to clean: per category a whole-category default
// ("selectionDefault.<id>") and per item an explicit choice ("selectionItems.<id>", item id to
// Bool). Without a fixture home the choices live in the given settings store; under a fixture
// home in a process-wide memory store instead, so scripted runs start from the catalogue
// defaults and leave the user's settings alone. Called from the main thread.
class SelectionStore {
public:
    // The user's settings store.
    SelectionStore();
    // `live` stands in for the user's settings store (tests).
    explicit SelectionStore(daziru::platform::UserDefaults& live);

    // DAZIRU_SELECT naming the category (fixture home only), else the stored category default,
    // else the catalogue's preselection.
    bool baseSelection(const ScanCategory& category) const;
    std::map<std::string, bool> itemSelections(std::string_view categoryID) const;
    // Remembers every item's `selected` flag; choices of items no longer present stay.
    void save(const ScanCategory& category);
    // The whole-category default, written when the user toggles a whole category.
    void saveDefault(std::string_view categoryID, bool selected);

    // A "DAZIRU_SELECT" entry "<category id>=<text>" forces the category's items: selected when
    // the item id contains one of the texts. Fixture home only; absent when no entry applies.
    static std::optional<bool> forcedSelection(std::string_view itemID, std::string_view categoryID);

    // An item's flag: forced, else its stored choice, else the category's base selection.
    bool resolvedSelection(const ScanItem& item, const ScanCategory& category) const;
    // Sets every item's `selected` flag by `resolvedSelection`.
    void applySelections(ScanCategory& category) const;

private:
    friend struct SelectionStoreTestAccess;
    // Starts the fixture-mode memory store empty again.
    static void forgetFixtureMemory();

    daziru::platform::UserDefaults& store() const;

    daziru::platform::UserDefaults& live_;
};

} // namespace vuzavo
