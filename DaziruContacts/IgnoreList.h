#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::contacts {

// Two card identifiers that must never be merged, the lesser one first.
struct ContactPair {
    std::string first;
    std::string second;

    ContactPair() = default;
    ContactPair(std::string_view a, std::string_view b);
    // As stored, without reordering.
    static ContactPair stored(std::string first, std::string second);

    bool operator==(const ContactPair& other) const;
    bool operator<(const ContactPair& other) const; // set order only
};

// The user's never-merge decisions.
class IgnoreList {
public:
    IgnoreList() = default;
    explicit IgnoreList(std::set<ContactPair> pairs) : pairs_(std::move(pairs)) {}

    const std::set<ContactPair>& pairs() const { return pairs_; }
    bool contains(std::string_view a, std::string_view b) const;
    void insert(std::string_view a, std::string_view b);
    // Every two different identifiers of the sequence.
    void insertGroup(const std::vector<std::string>& identifiers);
    void remove(std::string_view a, std::string_view b);
    std::map<std::string, std::set<std::string>> partnersByIdentifier() const;

    bool operator==(const IgnoreList&) const = default;

private:
    std::set<ContactPair> pairs_;
};

void to_json(nlohmann::json& json, const ContactPair& pair);
void from_json(const nlohmann::json& json, ContactPair& pair);
void to_json(nlohmann::json& json, const IgnoreList& list);
void from_json(const nlohmann::json& json, IgnoreList& list);

// A place that keeps one never-merge list.
class IgnoreListStorage {
public:
    virtual ~IgnoreListStorage() = default;
    // Throws std::runtime_error when the stored list cannot be read.
    virtual IgnoreList load() const = 0;
    virtual void save(const IgnoreList& list) = 0;
};

// The list as JSON data under a key of the user defaults ("DaziruContacts.ignoreList" in the
// application). Suites are not separate stores here: every suite reads the standard defaults.
class UserDefaultsIgnoreListStorage : public IgnoreListStorage {
public:
    static constexpr const char* standardKey = "DaziruContacts.ignoreList";

    explicit UserDefaultsIgnoreListStorage(std::optional<std::string> suiteName = std::nullopt,
                                           std::string key = standardKey);

    const std::optional<std::string>& suiteName() const { return suiteName_; }
    const std::string& key() const { return key_; }

    // No data value under the key (nothing, or a value of another type): the empty list.
    IgnoreList load() const override;
    void save(const IgnoreList& list) override;

private:
    std::optional<std::string> suiteName_;
    std::string key_;
};

} // namespace daziru::contacts
