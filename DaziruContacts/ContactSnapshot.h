#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace daziru::contacts {

// One address-book card as plain values. Texts compare by canonical equivalence (no case
// folding); an empty text stands for a missing value.

enum class ContactKind { person, organization };
std::string_view rawValue(ContactKind kind);
std::optional<ContactKind> contactKindFromRawValue(std::string_view name);

struct PostalAddressValue {
    std::string street;
    std::string subLocality;
    std::string city;
    std::string subAdministrativeArea;
    std::string state;
    std::string postalCode;
    std::string country;
    std::string isoCountryCode;

    bool isEmpty() const;
    bool operator==(const PostalAddressValue& other) const;
};

struct SocialProfileValue {
    std::string service;
    std::string username;
    std::string userIdentifier;
    std::string urlString;

    bool operator==(const SocialProfileValue& other) const;
};

struct InstantMessageValue {
    std::string service;
    std::string username;

    bool operator==(const InstantMessageValue& other) const;
};

struct ContactDate {
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> month;
    std::optional<std::int64_t> day;

    // Same month and day (absent equals only absent); years agree unless both are given and differ.
    bool isCompatible(const ContactDate& other) const;
    bool operator==(const ContactDate&) const = default;
};

struct ContactImageInfo {
    std::int64_t byteCount = 0;
    bool operator==(const ContactImageInfo&) const = default;
};

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b);

template <typename Value>
struct LabeledValue {
    std::optional<std::string> label;
    Value value;

    bool operator==(const LabeledValue& other) const {
        return sameOptionalText(label, other.label) && sameValue(value, other.value);
    }

private:
    static bool sameValue(const Value& a, const Value& b);
};

bool sameTextValue(std::string_view a, std::string_view b);

template <typename Value>
bool LabeledValue<Value>::sameValue(const Value& a, const Value& b) {
    if constexpr (std::is_same_v<Value, std::string>)
        return sameTextValue(a, b);
    else
        return a == b;
}

// The trimmed given, middle and family name as a person's name is written: given name first and
// joined by spaces, but family name first where the name's script writes it so (Han, kana,
// Hangul: "李雷", "김민수"), without spaces between parts of those scripts.
std::string writtenPersonName(std::string_view given, std::string_view middle, std::string_view family);

struct ContactSnapshot {
    std::string identifier;
    ContactKind kind = ContactKind::person;
    std::string namePrefix;
    std::string givenName;
    std::string middleName;
    std::string familyName;
    std::string nameSuffix;
    std::string nickname;
    std::string organizationName;
    std::string departmentName;
    std::string jobTitle;
    std::vector<LabeledValue<std::string>> phoneNumbers;
    std::vector<LabeledValue<std::string>> emailAddresses;
    std::vector<LabeledValue<PostalAddressValue>> postalAddresses;
    std::vector<LabeledValue<std::string>> urlAddresses;
    std::optional<ContactDate> birthday;
    std::vector<LabeledValue<ContactDate>> dates;
    std::vector<LabeledValue<SocialProfileValue>> socialProfiles;
    std::vector<LabeledValue<InstantMessageValue>> instantMessages;
    std::optional<ContactImageInfo> image;
    // The card holds a note. Read from the card for the issue finder only: no part of the keyed
    // form, equality or hash (a merge carries notes in the cards themselves).
    bool hasNote = false;

    const std::string& id() const { return identifier; }
    // Trimmed given, middle and family name as written (writtenPersonName).
    std::string personName() const;
    // personName, else the trimmed organisation, else the trimmed nickname (may be empty).
    std::string displayName() const;
    bool isOrganizationOnly() const;
    // Non-blank name and work texts, list entries, birthday and picture.
    std::int64_t filledFieldCount() const;

    bool operator==(const ContactSnapshot& other) const;
};

// Hashing over all fields, in agreement with equality.
std::size_t hashValue(const PostalAddressValue& value);
std::size_t hashValue(const SocialProfileValue& value);
std::size_t hashValue(const InstantMessageValue& value);
std::size_t hashValue(const ContactDate& value);
std::size_t hashValue(const ContactImageInfo& value);
std::size_t hashValue(const ContactSnapshot& value);

// The keyed form. Reading throws nlohmann::json::exception on a missing required key, a value of
// the wrong type or an unknown kind; nothing partly read is returned.
void to_json(nlohmann::json& json, ContactKind kind);
void from_json(const nlohmann::json& json, ContactKind& kind);
void to_json(nlohmann::json& json, const PostalAddressValue& value);
void from_json(const nlohmann::json& json, PostalAddressValue& value);
void to_json(nlohmann::json& json, const SocialProfileValue& value);
void from_json(const nlohmann::json& json, SocialProfileValue& value);
void to_json(nlohmann::json& json, const InstantMessageValue& value);
void from_json(const nlohmann::json& json, InstantMessageValue& value);
void to_json(nlohmann::json& json, const ContactDate& value);
void from_json(const nlohmann::json& json, ContactDate& value);
void to_json(nlohmann::json& json, const ContactImageInfo& value);
void from_json(const nlohmann::json& json, ContactImageInfo& value);
void to_json(nlohmann::json& json, const ContactSnapshot& value);
void from_json(const nlohmann::json& json, ContactSnapshot& value);

} // namespace daziru::contacts

template <>
struct std::hash<daziru::contacts::ContactSnapshot> {
    std::size_t operator()(const daziru::contacts::ContactSnapshot& value) const {
        return daziru::contacts::hashValue(value);
    }
};
