/*
 * Keeps selection choices in a per-category cache over a settings store and turns them back into
 * `selected` flags. Reads go through choices(), which loads a category on first use and starts the
 * cache afresh when the store or the fixture generation has changed. Saves edit the cached entry,
 * mark what changed and call changed(), which writes at once or lets a timer gather a burst;
 * flush() then hands the marked keys over in one update. Under a fixture home a forced selection
 * wins over a stored item choice, which in turn wins over the category's base.
 */
#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vuzavo {

using daziru::platform::MemoryDefaults;
using daziru::platform::UserDefaults;

namespace {

constexpr std::string_view defaultPrefix = "selectionDefault.";
constexpr std::string_view itemsPrefix = "selectionItems.";

std::string key(std::string_view prefix, std::string_view categoryID) {
    std::string result(prefix);
    result.append(categoryID);
    return result;
}

MemoryDefaults& fixtureMemory() {
    // Allocated once and never deleted, so a store that flushes while the program exits still
    // finds it.
    static auto* memory = new MemoryDefaults;
    return *memory;
}

// Counts the resets of the fixture memory, so stores drop what they cached from before one.
unsigned& fixtureGeneration() {
    static unsigned generation = 0;
    return generation;
}

} // namespace

SelectionStore::SelectionStore(Scheduler* scheduler)
    : live_(daziru::platform::standardDefaults()), scheduler_(scheduler) {}

SelectionStore::SelectionStore(UserDefaults& live, Scheduler* scheduler) : live_(live), scheduler_(scheduler) {}

SelectionStore::~SelectionStore() {
    // The timer's callback holds this, so it must be stopped before the store goes.
    pendingFlush_.cancel();
    flush();
}

// Asked anew on each call, so a switch of the fixture mode counts from the next access on;
// choices() notices it by the different address.
UserDefaults& SelectionStore::store() const { return Sandbox::isFixture() ? fixtureMemory() : live_; }

SelectionStore::Choices& SelectionStore::choices(std::string_view categoryID) const {
    UserDefaults& current = store();
    // The live store has no generations and counts as 0. A reset of the fixture memory leaves its
    // address the same, so only this number shows that the cache is stale.
    unsigned generation = &current == &fixtureMemory() ? fixtureGeneration() : 0;
    if (&current != cachedFor_ || generation != cachedGeneration_) {
        // Changes made for another store go there first (flush drops them when that store was
        // a fixture memory emptied since).
        if (cachedFor_) const_cast<SelectionStore*>(this)->flush();
        cache_.clear();
        cachedFor_ = &current;
        cachedGeneration_ = generation;
    }
    auto found = cache_.find(categoryID);
    if (found != cache_.end()) return found->second;
    Choices loaded;
    for (auto& [id, selected] :
         current.boolDictionary(key(itemsPrefix, categoryID)).value_or(std::map<std::string, bool>{})) {
        loaded.items.emplace(id, selected);
    }
    loaded.storedDefault = current.boolValue(key(defaultPrefix, categoryID));
    // A std::map keeps references valid while other categories are added, so callers can hold this
    // one across further choices() calls until the cache is cleared.
    return cache_.emplace(std::string(categoryID), std::move(loaded)).first->second;
}

void SelectionStore::changed() {
    if (!scheduler_) {
        flush();
        return;
    }
    // A running timer is left alone, not restarted, so steady changes can't keep pushing the write
    // back: changes at 0, 0.4 and 0.9 seconds all go out at about 1.0.
    if (pendingFlush_.isActive()) return;
    pendingFlush_ = scheduler_->after(flushDelay, [this] { flush(); });
}

bool SelectionStore::hasPendingChanges() const {
    for (const auto& [id, entry] : cache_) {
        if (entry.itemsChanged || entry.defaultChanged) return true;
    }
    return false;
}

void SelectionStore::flush() {
    pendingFlush_.cancel();
    if (!cachedFor_) return;
    if (cachedFor_ == &fixtureMemory() && cachedGeneration_ != fixtureGeneration()) {
        // The fixture memory was emptied since these changes were made: they went with it.
        cache_.clear();
        cachedFor_ = nullptr;
        return;
    }
    std::vector<std::pair<std::string, std::optional<nlohmann::json>>> changes;
    for (auto& [id, entry] : cache_) {
        if (entry.defaultChanged && entry.storedDefault) {
            changes.emplace_back(key(defaultPrefix, id), nlohmann::json(*entry.storedDefault));
        }
        if (entry.itemsChanged) {
            if (entry.items.empty()) {
                // With no choices left, the key is passed with no value instead of an empty
                // object.
                changes.emplace_back(key(itemsPrefix, id), std::nullopt);
            } else {
                // Sorted, so the file reads the same for the same choices.
                std::map<std::string, bool> sorted(entry.items.begin(), entry.items.end());
                changes.emplace_back(key(itemsPrefix, id), nlohmann::json(sorted));
            }
        }
        // The entries stay cached after the write; only their marks go, so the next flush passes
        // on nothing for untouched categories.
        entry.itemsChanged = entry.defaultChanged = false;
    }
    // Goes to cachedFor_, not store(): right after a switch of the mode, store() already names the
    // other one.
    if (!changes.empty()) cachedFor_->update(changes);
}

bool SelectionStore::baseSelection(const ScanCategory& category) const {
    if (Sandbox::isFixture()) {
        for (const auto& entry : selectHook_) {
            // Only an entry equal to the bare id counts here; those of the form "<id>=<text>"
            // belong to forcedSelection().
            if (entry == category.id) return true;
        }
    }
    // A stored false counts as well, since the test is for presence: a category the user turned
    // off stays off even when it is preselected.
    if (auto stored = choices(category.id).storedDefault) return *stored;
    return category.preselected;
}

std::map<std::string, bool> SelectionStore::itemSelections(std::string_view categoryID) const {
    const auto& items = choices(categoryID).items;
    return {items.begin(), items.end()};
}

void SelectionStore::remember(Choices& entry, const ScanItem& item, bool base) {
    // Keeps only differences from the base: with a base of true, an item switched off is stored as
    // false, and switching it on again erases that entry. The mark is set only when the dictionary
    // really changes, so saving the same flags twice causes no second write.
    if (item.selected == base) {
        entry.itemsChanged |= entry.items.erase(item.id) > 0;
        return;
    }
    auto [at, added] = entry.items.try_emplace(item.id, item.selected);
    if (added || at->second != item.selected) {
        at->second = item.selected;
        entry.itemsChanged = true;
    }
}

void SelectionStore::save(const ScanCategory& category) {
    Choices& entry = choices(category.id);
    bool base = baseSelection(category);
    for (const auto& item : category.items) remember(entry, item, base);
    if (entry.itemsChanged) changed();
}

void SelectionStore::saveItems(const ScanCategory& category, const std::vector<std::size_t>& changedItems) {
    Choices& entry = choices(category.id);
    bool base = baseSelection(category);
    for (std::size_t index : changedItems) {
        // An index past the end is skipped, not read.
        if (index < category.items.size()) remember(entry, category.items[index], base);
    }
    if (entry.itemsChanged) changed();
}

void SelectionStore::saveDefault(std::string_view categoryID, bool selected) {
    Choices& entry = choices(categoryID);
    // An absent default differs from both true and false, so a first toggle is stored even when it
    // equals the catalogue's preselection.
    if (entry.storedDefault != selected) {
        entry.storedDefault = selected;
        entry.defaultChanged = true;
    }
    // Opposite choices stay: saving true over {a: true, b: false} leaves {b: false}.
    entry.itemsChanged |=
        std::erase_if(entry.items, [selected](const auto& stored) { return stored.second == selected; }) > 0;
    if (entry.itemsChanged || entry.defaultChanged) changed();
}

void SelectionStore::saveCategory(const ScanCategory& category, bool selected) {
    Choices& entry = choices(category.id);
    if (!entry.items.empty()) {
        // Must come before saveDefault(), which drops only choices equal to the new value; an
        // opposite choice of a present item would otherwise survive and overrule the toggle.
        // saveDefault() then calls changed() once for both steps.
        for (const auto& item : category.items) entry.itemsChanged |= entry.items.erase(item.id) > 0;
    }
    saveDefault(category.id, selected);
}

std::optional<bool> SelectionStore::forcedSelection(std::string_view itemID, std::string_view categoryID) const {
    if (!Sandbox::isFixture()) return std::nullopt;
    // The "=" belongs to the prefix, so category "a" does not pick up entries meant for "ab".
    std::string prefix = std::string(categoryID) + "=";
    bool anyEntry = false;
    for (const auto& entry : selectHook_) {
        if (!entry.starts_with(prefix)) continue;
        anyEntry = true;
        std::string_view text = std::string_view(entry).substr(prefix.size());
        // An empty text matches nothing.
        if (!text.empty() && itemID.find(text) != std::string_view::npos) return true;
    }
    // With the single entry "c=foo", item "x/foo" of category c is forced on and "x/bar" forced
    // off, while items of other categories get no answer and fall back to their stored choices.
    if (!anyEntry) return std::nullopt;
    return false;
}

bool SelectionStore::resolvedSelection(const ScanItem& item, const ScanCategory& category) const {
    if (auto forced = forcedSelection(item.id, category.id)) return *forced;
    const auto& items = choices(category.id).items;
    if (auto it = items.find(item.id); it != items.end()) return it->second;
    return baseSelection(category);
}

void SelectionStore::applySelections(ScanCategory& category) const {
    // Fetches the choices and the base once for the whole category instead of per item. The order
    // of precedence must stay the same as in resolvedSelection().
    const auto& items = choices(category.id).items;
    bool base = baseSelection(category);
    const bool fixture = Sandbox::isFixture();
    for (auto& item : category.items) {
        if (auto forced = fixture ? forcedSelection(item.id, category.id) : std::nullopt) {
            item.selected = *forced;
        } else if (auto it = items.find(item.id); it != items.end()) {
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
    // Raised after the keys are gone, so each store that cached from this memory drops its copy,
    // unwritten changes included, at its next choices() or flush().
    ++fixtureGeneration();
}

} // namespace vuzavo
