/*
 * Keeps the pairs of cards that must not be merged and stores them as JSON in the user defaults. A
 * pair is put in a fixed order when it is made, so both ways of naming two cards meet in one set
 * entry. The duplicate search reads the pairs through partnersByIdentifier. Comparisons of pairs
 * go through the text functions rather than through bytes.
 */
#include "DaziruContacts/IgnoreList.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/JsonFields.h"
#include "DaziruPlatform/UserDefaults.h"

#include <algorithm>

namespace daziru::contacts {

using nlohmann::json;

// The smaller text goes first: ("b", "a") and ("a", "b") both become a, b.
ContactPair::ContactPair(std::string_view a, std::string_view b) {
    if (text::compare(a, b) <= 0) {
        first = a;
        second = b;
    } else {
        first = b;
        second = a;
    }
}

// Keeps the two in the order given, without comparing them.
ContactPair ContactPair::stored(std::string first, std::string second) {
    ContactPair pair;
    pair.first = std::move(first);
    pair.second = std::move(second);
    return pair;
}

bool ContactPair::operator==(const ContactPair& other) const {
    return text::same(first, other.first) && text::same(second, other.second);
}

// The second identifiers matter only when the first ones compare equal. The set of pairs relies on
// this order to recognize repeats.
bool ContactPair::operator<(const ContactPair& other) const {
    if (int order = text::compare(first, other.first)) return order < 0;
    return text::compare(second, other.second) < 0;
}

// A card is not its own partner.
bool IgnoreList::contains(std::string_view a, std::string_view b) const {
    if (text::same(a, b)) return false;
    return pairs_.count(ContactPair(a, b)) > 0;
}

void IgnoreList::insert(std::string_view a, std::string_view b) {
    if (text::same(a, b)) return;
    pairs_.insert(ContactPair(a, b));
}

// Adds each pair among the distinct identifiers: c, a, b, a gives a-b, a-c and b-c. Fewer than two
// distinct ones add nothing.
void IgnoreList::insertGroup(const std::vector<std::string>& identifiers) {
    std::vector<std::string> sorted(identifiers);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return text::compare(a, b) < 0; });
    // unique drops only neighbours, so the sort before it must use the same text comparison.
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const std::string& a, const std::string& b) { return text::same(a, b); }),
                 sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = i + 1; j < sorted.size(); ++j) insert(sorted[i], sorted[j]);
}

void IgnoreList::remove(std::string_view a, std::string_view b) { pairs_.erase(ContactPair(a, b)); }

// Enters each pair under both identifiers, which makes the partner lists of the duplicate search
// symmetric.
std::map<std::string, std::set<std::string>> IgnoreList::partnersByIdentifier() const {
    std::map<std::string, std::set<std::string>> partners;
    for (const ContactPair& pair : pairs_) {
        partners[pair.first].insert(pair.second);
        partners[pair.second].insert(pair.first);
    }
    return partners;
}

void to_json(json& j, const ContactPair& pair) {
    j = json::object();
    jsonfields::putName(j, "first", pair.first);
    jsonfields::putName(j, "second", pair.second);
}

void from_json(const json& j, ContactPair& pair) {
    jsonfields::requireObject(j, "pair");
    pair = ContactPair::stored(jsonfields::requiredName(j, "first"), jsonfields::requiredName(j, "second"));
}

void to_json(json& j, const IgnoreList& list) {
    json pairs = json::array();
    for (const ContactPair& pair : list.pairs()) pairs.push_back(pair);
    j = json{{"pairs", std::move(pairs)}};
}

void from_json(const json& j, IgnoreList& list) {
    jsonfields::requireObject(j, "ignore list");
    auto pairs = jsonfields::requiredList<ContactPair>(j, "pairs");
    // Repeated pairs in the input collapse in the set.
    list = IgnoreList(std::set<ContactPair>(pairs.begin(), pairs.end()));
}

UserDefaultsIgnoreListStorage::UserDefaultsIgnoreListStorage(std::optional<std::string> suiteName, std::string key)
    : suiteName_(std::move(suiteName)), key_(std::move(key)) {}

// No stored value means an empty list, but an unreadable one throws: treating it as empty would
// let the pairs be merged again.
IgnoreList UserDefaultsIgnoreListStorage::load() const {
    auto data = platform::standardDefaults().dataValue(key_);
    if (!data) return IgnoreList();
    try {
        return json::parse(*data).get<IgnoreList>();
    } catch (const json::exception& error) {
        throw std::runtime_error(std::string("the never-merge list cannot be read: ") + error.what());
    }
}

// The text is complete before anything is stored, so a failure, such as dump meeting invalid
// UTF-8, leaves the previous list in place.
void UserDefaultsIgnoreListStorage::save(const IgnoreList& list) {
    std::string text;
    try {
        text = json(list).dump();
    } catch (const json::exception& error) {
        throw std::runtime_error(std::string("the never-merge list cannot be written: ") + error.what());
    }
    platform::standardDefaults().setData(key_, text);
}

} // namespace daziru::contacts
