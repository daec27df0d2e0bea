/*
 * Gives contact cards and their value types equality, hashes, a JSON form, and names and counts
 * derived from their fields. Texts are compared by canonical equivalence and hashed by the
 * matching text hash, so that equal values hash alike; a field may enter a hash only if equality
 * compares it too. Person names are put together on demand from the trimmed name parts, in an
 * order that depends on their script. In JSON the lists are written even when empty, because
 * reading asks for their keys, while a missing birthday or image is left out.
 */
#include "DaziruContacts/ContactSnapshot.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/IcuText.h"
#include "DaziruContacts/JsonFields.h"
#include "DaziruPlatform/EnumNames.h"

#include <algorithm>
#include <array>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace daziru::contacts {

using nlohmann::json;
using namespace jsonfields;

namespace {

// These words are also the JSON values of a card's kind, so changing one changes the format.
constexpr std::array<std::string_view, 2> kKindNames = {"person", "organization"};

std::size_t textHash(std::string_view value) { return text::hash(value); }

// Each text is folded into the running seed in turn, so the order of the arguments matters: the
// same two words in swapped fields normally give another hash.
template <typename... Texts>
std::size_t hashTexts(const Texts&... texts) {
    std::size_t seed = 0;
    (text::hashCombine(seed, textHash(texts)), ...);
    return seed;
}

// Adding 1 keeps a present 0 apart from a missing value where the library hashes integers to
// themselves: 0 gives 1, missing gives 0.
std::size_t hashOptional(const std::optional<std::int64_t>& value) {
    return value ? std::hash<std::int64_t>{}(*value) + 1 : 0;
}

// This overload wins for strings. Any other value type put in a labeled list needs a hashValue
// overload of its own.
std::size_t hashValueOf(const std::string& value) { return textHash(value); }
template <typename Value>
std::size_t hashValueOf(const Value& value) {
    return hashValue(value);
}

template <typename Value>
std::size_t hashList(const std::vector<LabeledValue<Value>>& list) {
    // Starting from the length sets lists of different sizes apart early. For each entry the label
    // goes in before the value, and a missing label counts as 0 while a present one counts as its
    // hash plus 1.
    std::size_t seed = list.size();
    for (const auto& entry : list) {
        text::hashCombine(seed, entry.label ? textHash(*entry.label) + 1 : 0);
        text::hashCombine(seed, hashValueOf(entry.value));
    }
    return seed;
}

template <typename Value>
void writeList(json& object, const char* key, const std::vector<LabeledValue<Value>>& list) {
    json array = json::array();
    for (const auto& entry : list) {
        json item = json::object();
        // A missing label leaves the key out, which keeps it distinct from a label that is
        // present.
        if (entry.label) item["label"] = *entry.label;
        item["value"] = entry.value;
        array.push_back(std::move(item));
    }
    object[key] = std::move(array);
}

template <typename Value>
std::vector<LabeledValue<Value>> readList(const json& object, const char* key) {
    // at() throws when the key is missing, so an absent list is an error and not an empty one.
    const json& array = object.at(key);
    if (!array.is_array()) wrongType(key, "array");
    std::vector<LabeledValue<Value>> list;
    list.reserve(array.size());
    for (const json& item : array) {
        requireObject(item, key);
        LabeledValue<Value> entry;
        entry.label = optionalText(item, "label");
        // Uses the from_json overload of the value type, so one malformed entry fails the whole
        // list.
        entry.value = item.at("value").get<Value>();
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace

std::string_view rawValue(ContactKind kind) { return platform::enumName(kKindNames, kind); }

std::optional<ContactKind> contactKindFromRawValue(std::string_view name) {
    return platform::enumFromName<ContactKind>(kKindNames, name);
}

// A missing text equals only another missing text, never a present one, however blank. Once both
// are known to agree on presence, a missing a means that both are missing.
bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || text::same(*a, *b);
}

bool sameTextValue(std::string_view a, std::string_view b) { return text::same(a, b); }

// An address holding nothing but white space or line breaks is empty, and so does not keep
// ContactIssueFinder from calling its card empty.
bool PostalAddressValue::isEmpty() const {
    for (const std::string* field :
         {&street, &subLocality, &city, &subAdministrativeArea, &state, &postalCode, &country, &isoCountryCode})
        if (!text::isBlank(*field)) return false;
    return true;
}

// Only canonical equivalence is forgiven: "Wien" and "wien" differ, and so do addresses that spell
// the country differently under one country code.
bool PostalAddressValue::operator==(const PostalAddressValue& o) const {
    return text::same(street, o.street) && text::same(subLocality, o.subLocality) && text::same(city, o.city) &&
           text::same(subAdministrativeArea, o.subAdministrativeArea) && text::same(state, o.state) &&
           text::same(postalCode, o.postalCode) && text::same(country, o.country) &&
           text::same(isoCountryCode, o.isoCountryCode);
}

bool SocialProfileValue::operator==(const SocialProfileValue& o) const {
    return text::same(service, o.service) && text::same(username, o.username) &&
           text::same(userIdentifier, o.userIdentifier) && text::same(urlString, o.urlString);
}

bool InstantMessageValue::operator==(const InstantMessageValue& o) const {
    return text::same(service, o.service) && text::same(username, o.username);
}

// An unknown year matches any year, but a missing month or day matches only a missing one. The
// relation is not transitive: 5 May without a year fits both 5 May 1980 and 5 May 1990, which do
// not fit each other. It therefore cannot stand in for equality or serve as a grouping key.
bool ContactDate::isCompatible(const ContactDate& other) const {
    if (month != other.month || day != other.day) return false;
    return !year || !other.year || *year == *other.year;
}

namespace {

// A failed script lookup counts as not family-first, which leaves the name in given-first order.
bool familyFirstScript(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    return U_SUCCESS(status) && (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
                                 script == USCRIPT_HANGUL);
}

// Whether any letter, or every letter, of a text is of a family-first script.
std::pair<bool, bool> familyFirstLetters(std::string_view text) {
    // A text without letters yields false and true: it does not ask for the family name first, nor
    // does it stop the other parts from being joined without spaces.
    bool any = false, all = true;
    for (std::size_t at = 0; at < text.size();) {
        UChar32 c = icu::decodeAt(text, at);
        // Hyphens, digits and spaces inside a part have no say in the order.
        if (!u_isalpha(c)) continue;
        bool mine = familyFirstScript(c);
        any = any || mine;
        all = all && mine;
    }
    return {any, all};
}

} // namespace

// Drops blank parts, then one family-first letter in any part is enough to reverse the order,
// while spaces disappear only if all letters are of such scripts. Given "太郎" and family "山田"
// become "山田太郎". Given "Anna" and family "山田" become "山田 Anna", since "Anna" clears noSpaces.
// "Anna", "Maria" and "Berg" stay "Anna Maria Berg".
std::string writtenPersonName(std::string_view given, std::string_view middle, std::string_view family) {
    std::vector<std::string> parts;
    for (std::string_view part : {given, middle, family})
        if (std::string piece = text::trimmed(part); !piece.empty()) parts.push_back(std::move(piece));
    bool familyFirst = false, noSpaces = !parts.empty();
    for (const std::string& part : parts) {
        auto [any, all] = familyFirstLetters(part);
        familyFirst = familyFirst || any;
        noSpaces = noSpaces && all;
    }
    // Reversing turns given, middle, family into family, middle, given, so the middle name keeps
    // its place.
    if (familyFirst) std::reverse(parts.begin(), parts.end());
    std::string result;
    for (const std::string& part : parts) {
        if (!result.empty() && !(familyFirst && noSpaces)) result += ' ';
        result += part;
    }
    return result;
}

std::string ContactSnapshot::personName() const { return writtenPersonName(givenName, middleName, familyName); }

// The first non-blank of person name, organization and nickname, already trimmed. An empty result
// means that all of them are blank, which ContactIssueFinder relies on.
std::string ContactSnapshot::displayName() const {
    std::string name = personName();
    if (!name.empty()) return name;
    name = text::trimmed(organizationName);
    if (!name.empty()) return name;
    return text::trimmed(nickname);
}

// Decided by the filled fields and not by kind, so a card marked as a person can qualify. A
// nickname does not prevent it.
bool ContactSnapshot::isOrganizationOnly() const { return personName().empty() && !text::isBlank(organizationName); }

// Single texts count when they are not blank, while list entries count one each without a look at
// their content. A card with a given name, a family name, two phone numbers and a birthday has 2 +
// 2 + 1 = 5.
std::int64_t ContactSnapshot::filledFieldCount() const {
    std::int64_t count = 0;
    for (const std::string* field : {&namePrefix, &givenName, &middleName, &familyName, &nameSuffix, &nickname,
                                     &organizationName, &departmentName, &jobTitle})
        if (!text::isBlank(*field)) ++count;
    count += std::int64_t(phoneNumbers.size() + emailAddresses.size() + postalAddresses.size() + urlAddresses.size());
    if (birthday) ++count;
    count += std::int64_t(dates.size() + socialProfiles.size() + instantMessages.size());
    if (image) ++count;
    return count;
}

// The identifier takes part, so two cards with the same content but different identifiers are not
// equal. Lists are compared entry by entry, so their order matters as well.
bool ContactSnapshot::operator==(const ContactSnapshot& o) const {
    return text::same(identifier, o.identifier) && kind == o.kind && text::same(namePrefix, o.namePrefix) &&
           text::same(givenName, o.givenName) && text::same(middleName, o.middleName) &&
           text::same(familyName, o.familyName) && text::same(nameSuffix, o.nameSuffix) &&
           text::same(nickname, o.nickname) && text::same(organizationName, o.organizationName) &&
           text::same(departmentName, o.departmentName) && text::same(jobTitle, o.jobTitle) &&
           phoneNumbers == o.phoneNumbers && emailAddresses == o.emailAddresses &&
           postalAddresses == o.postalAddresses && urlAddresses == o.urlAddresses && birthday == o.birthday &&
           dates == o.dates && socialProfiles == o.socialProfiles && instantMessages == o.instantMessages &&
           image == o.image;
}

// Covers the same fields as the equality of the type; the two must be changed together.
std::size_t hashValue(const PostalAddressValue& v) {
    return hashTexts(v.street, v.subLocality, v.city, v.subAdministrativeArea, v.state, v.postalCode, v.country,
                     v.isoCountryCode);
}
std::size_t hashValue(const SocialProfileValue& v) {
    return hashTexts(v.service, v.username, v.userIdentifier, v.urlString);
}
std::size_t hashValue(const InstantMessageValue& v) { return hashTexts(v.service, v.username); }
// A date without a year hashes differently from one with a year, as a rule, so dates that are
// merely compatible cannot be found through this hash.
std::size_t hashValue(const ContactDate& v) {
    std::size_t seed = hashOptional(v.year);
    text::hashCombine(seed, hashOptional(v.month));
    text::hashCombine(seed, hashOptional(v.day));
    return seed;
}
std::size_t hashValue(const ContactImageInfo& v) { return std::hash<std::int64_t>{}(v.byteCount); }

// Mixes in fields that operator== compares, each by a hash that fits its comparison. A missing
// birthday or image adds 0, a present one its hash plus 1.
std::size_t hashValue(const ContactSnapshot& v) {
    std::size_t seed = hashTexts(v.identifier, v.namePrefix, v.givenName, v.middleName, v.familyName, v.nameSuffix,
                                 v.nickname, v.organizationName, v.departmentName, v.jobTitle);
    text::hashCombine(seed, std::size_t(v.kind));
    text::hashCombine(seed, hashList(v.phoneNumbers));
    text::hashCombine(seed, hashList(v.emailAddresses));
    text::hashCombine(seed, hashList(v.postalAddresses));
    text::hashCombine(seed, hashList(v.urlAddresses));
    text::hashCombine(seed, v.birthday ? hashValue(*v.birthday) + 1 : 0);
    text::hashCombine(seed, hashList(v.dates));
    text::hashCombine(seed, hashList(v.socialProfiles));
    text::hashCombine(seed, hashList(v.instantMessages));
    text::hashCombine(seed, v.image ? hashValue(*v.image) + 1 : 0);
    return seed;
}

void to_json(json& j, ContactKind kind) { j = std::string(rawValue(kind)); }

void from_json(const json& j, ContactKind& kind) {
    if (!j.is_string()) wrongType("kind", "string");
    auto value = contactKindFromRawValue(j.get_ref<const std::string&>());
    // An unknown kind is refused instead of falling back to a default, which makes the reading of
    // the whole card fail. The target kind is set only after this check.
    if (!value) throw json::type_error::create(302, "unknown contact kind \"" + j.get<std::string>() + "\"", nullptr);
    kind = *value;
}

// All eight keys are written, blank or not, because reading asks for each of them with
// requiredText.
void to_json(json& j, const PostalAddressValue& v) {
    j = json{{"street", v.street},   {"subLocality", v.subLocality},
             {"city", v.city},       {"subAdministrativeArea", v.subAdministrativeArea},
             {"state", v.state},     {"postalCode", v.postalCode},
             {"country", v.country}, {"isoCountryCode", v.isoCountryCode}};
}

void from_json(const json& j, PostalAddressValue& v) {
    requireObject(j, "postal address");
    // The values are assigned by position. All of them are texts, so two swapped lines would still
    // compile and silently exchange fields.
    v = PostalAddressValue{requiredText(j, "street"),  requiredText(j, "subLocality"),
                           requiredText(j, "city"),    requiredText(j, "subAdministrativeArea"),
                           requiredText(j, "state"),   requiredText(j, "postalCode"),
                           requiredText(j, "country"), requiredText(j, "isoCountryCode")};
}

void to_json(json& j, const SocialProfileValue& v) {
    j = json{{"service", v.service},
             {"username", v.username},
             {"userIdentifier", v.userIdentifier},
             {"urlString", v.urlString}};
}

void from_json(const json& j, SocialProfileValue& v) {
    requireObject(j, "social profile");
    v = SocialProfileValue{requiredText(j, "service"), requiredText(j, "username"), requiredText(j, "userIdentifier"),
                           requiredText(j, "urlString")};
}

void to_json(json& j, const InstantMessageValue& v) { j = json{{"service", v.service}, {"username", v.username}}; }

void from_json(const json& j, InstantMessageValue& v) {
    requireObject(j, "instant message");
    v = InstantMessageValue{requiredText(j, "service"), requiredText(j, "username")};
}

// Unknown parts are left out and not written as null or 0: 5 May without a year becomes an object
// with only month and day.
void to_json(json& j, const ContactDate& v) {
    j = json::object();
    if (v.year) j["year"] = *v.year;
    if (v.month) j["month"] = *v.month;
    if (v.day) j["day"] = *v.day;
}

void from_json(const json& j, ContactDate& v) {
    requireObject(j, "date");
    v = ContactDate{optionalInteger(j, "year"), optionalInteger(j, "month"), optionalInteger(j, "day")};
}

// Only the size goes into the JSON, no picture data.
void to_json(json& j, const ContactImageInfo& v) { j = json{{"byteCount", v.byteCount}}; }

void from_json(const json& j, ContactImageInfo& v) {
    requireObject(j, "image");
    v = ContactImageInfo{requiredInteger(j, "byteCount")};
}

void to_json(json& j, const ContactSnapshot& v) {
    j = json::object();
    // The identifier takes its own pair of helpers, putName here and requiredName on reading,
    // unlike the plain texts below. The two sides must stay matched.
    jsonfields::putName(j, "identifier", v.identifier);
    j["kind"] = v.kind;
    j["namePrefix"] = v.namePrefix;
    j["givenName"] = v.givenName;
    j["middleName"] = v.middleName;
    j["familyName"] = v.familyName;
    j["nameSuffix"] = v.nameSuffix;
    j["nickname"] = v.nickname;
    j["organizationName"] = v.organizationName;
    j["departmentName"] = v.departmentName;
    j["jobTitle"] = v.jobTitle;
    writeList(j, "phoneNumbers", v.phoneNumbers);
    writeList(j, "emailAddresses", v.emailAddresses);
    writeList(j, "postalAddresses", v.postalAddresses);
    writeList(j, "urlAddresses", v.urlAddresses);
    // Left out when there is none; from_json takes a missing key as no birthday, and does the same
    // for the image.
    if (v.birthday) j["birthday"] = *v.birthday;
    writeList(j, "dates", v.dates);
    writeList(j, "socialProfiles", v.socialProfiles);
    writeList(j, "instantMessages", v.instantMessages);
    if (v.image) j["image"] = *v.image;
}

void from_json(const json& j, ContactSnapshot& v) {
    requireObject(j, "contact");
    // The card is built up in a local object and moved into v at the end, so an exception halfway
    // leaves v as it was.
    ContactSnapshot read;
    read.identifier = jsonfields::requiredName(j, "identifier");
    read.kind = j.at("kind").get<ContactKind>();
    read.namePrefix = requiredText(j, "namePrefix");
    read.givenName = requiredText(j, "givenName");
    read.middleName = requiredText(j, "middleName");
    read.familyName = requiredText(j, "familyName");
    read.nameSuffix = requiredText(j, "nameSuffix");
    read.nickname = requiredText(j, "nickname");
    read.organizationName = requiredText(j, "organizationName");
    read.departmentName = requiredText(j, "departmentName");
    read.jobTitle = requiredText(j, "jobTitle");
    read.phoneNumbers = readList<std::string>(j, "phoneNumbers");
    read.emailAddresses = readList<std::string>(j, "emailAddresses");
    read.postalAddresses = readList<PostalAddressValue>(j, "postalAddresses");
    read.urlAddresses = readList<std::string>(j, "urlAddresses");
    // A missing key and an explicit null both mean no birthday. A value that is present but
    // malformed still fails the card.
    if (auto it = j.find("birthday"); it != j.end() && !it->is_null()) read.birthday = it->get<ContactDate>();
    read.dates = readList<ContactDate>(j, "dates");
    read.socialProfiles = readList<SocialProfileValue>(j, "socialProfiles");
    read.instantMessages = readList<InstantMessageValue>(j, "instantMessages");
    if (auto it = j.find("image"); it != j.end() && !it->is_null()) read.image = it->get<ContactImageInfo>();
    v = std::move(read);
}

} // namespace daziru::contacts
