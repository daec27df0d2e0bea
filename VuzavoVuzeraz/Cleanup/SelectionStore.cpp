#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

namespace vuzavo {

using daziru::platform::MemoryDefaults;
using daziru::platform::UserDefaults;

namespace {

constexpr std::string_view defaultPrefix = "selectionDefault.";
constexpr std::string_view itemsPrefix = "selectionItems.";
constexpr std::string_view selectVariable = "DAZIRU_SELECT";

std::string key(std::string_view prefix, std::string_view categoryID) {
    std::string result(prefix);
    result.append(categoryID);
    return result;
}

MemoryDefaults& fixtureMemory() {
    static auto* memory = new MemoryDefaults;
    return *memory;
}

} // namespace

SelectionStore::SelectionStore() : live_(daziru::platform::standardDefaults()) {}

SelectionStore::SelectionStore(UserDefaults& live) : live_(live) {}

UserDefaults& SelectionStore::store() const { return Sandbox::isFixture() ? fixtureMemory() : live_; }

bool SelectionStore::baseSelection(const ScanCategory& category) const {
    if (Sandbox::isFixture()) {
        for (const auto& entry : Sandbox::list(selectVariable)) {
            if (entry == category.id) return true;
        }
    }
    if (auto stored = store().boolValue(key(defaultPrefix, category.id))) return *stored;
    return category.preselected;
}

std::map<std::string, bool> SelectionStore::itemSelections(std::string_view categoryID) const {
    return store().boolDictionary(key(itemsPrefix, categoryID)).value_or(std::map<std::string, bool>{});
}

void SelectionStore::save(const ScanCategory& category) {
    auto choices = itemSelections(category.id);
    for (const auto& item : category.items) choices[item.id] = item.selected;
    store().setBoolDictionary(key(itemsPrefix, category.id), choices);
}

void SelectionStore::saveDefault(std::string_view categoryID, bool selected) {
    store().setBool(key(defaultPrefix, categoryID), selected);
}

std::optional<bool> SelectionStore::forcedSelection(std::string_view itemID, std::string_view categoryID) {
    if (!Sandbox::isFixture()) return std::nullopt;
    std::string prefix = std::string(categoryID) + "=";
    bool anyEntry = false;
    for (const auto& entry : Sandbox::list(selectVariable)) {
        if (!entry.starts_with(prefix)) continue;
        anyEntry = true;
        std::string_view text = std::string_view(entry).substr(prefix.size());
        // An empty text matches nothing.
        if (!text.empty() && itemID.find(text) != std::string_view::npos) return true;
    }
    if (!anyEntry) return std::nullopt;
    return false;
}

bool SelectionStore::resolvedSelection(const ScanItem& item, const ScanCategory& category) const {
    if (auto forced = forcedSelection(item.id, category.id)) return *forced;
    auto choices = itemSelections(category.id);
    if (auto it = choices.find(item.id); it != choices.end()) return it->second;
    return baseSelection(category);
}

void SelectionStore::applySelections(ScanCategory& category) const {
    auto choices = itemSelections(category.id);
    bool base = baseSelection(category);
    for (auto& item : category.items) {
        if (auto forced = forcedSelection(item.id, category.id)) {
            item.selected = *forced;
        } else if (auto it = choices.find(item.id); it != choices.end()) {
            item.selected = it->second;
        } else {
            item.selected = base;
        }
    }
}

void SelectionStore::forgetFixtureMemory() {
    auto& memory = fixtureMemory();
    for (const auto& category : ScanCategory::all()) {
        memory.remove(key(defaultPrefix, category.id));
        memory.remove(key(itemsPrefix, category.id));
    }
}

} // namespace vuzavo
