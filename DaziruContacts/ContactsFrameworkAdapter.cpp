/*
 * Translates between the lines of a vCard and the plain values of a ContactSnapshot, in both
 * directions. snapshot() reads the names, lists, dates and picture size out of a card. apply()
 * takes such a reading of the card first, compares it with the wanted snapshot and rewrites the
 * parts that differ, so other lines keep their content. Lines that may occur once go through
 * setSingle() or a direct edit, repeated ones through the reuse() template, and both directions
 * share the same small readers and ListKind tables so that a line compares the way it was read.
 * Each edit sets the card's changed flag, and vCardText() is apply() run on a card that holds
 * nothing but its version.
 */
#include "DaziruContacts/ContactsFrameworkAdapter.h"

#include "DaziruContacts/CanonicalText.h"

#include <algorithm>
#include <array>
#include <functional>
#include <set>

namespace daziru::contacts {

namespace {

std::string upper(std::string_view text) { return text::asciiUppercased(text); }

// Names are in capitals and matched exactly. NOTE is not among them although snapshot() looks at
// it for hasNote, because apply() never writes notes.
const std::set<std::string>& snapshotProperties() {
    static const std::set<std::string> names = {
        "VERSION",         "FN",   "N",     "NICKNAME",  "ORG",      "TITLE",       "TEL",
        "EMAIL",           "ADR",  "URL",   "BDAY",      "X-ABDATE", "ANNIVERSARY", "X-ANNIVERSARY",
        "X-SOCIALPROFILE", "IMPP", "PHOTO", "X-ABLABEL", "X-ABADR",  "KIND",        "X-ADDRESSBOOKSERVER-KIND"};
    return names;
}

bool isOrganizationValue(const VCardProperty* property) {
    if (!property) return false;
    std::string value = upper(property->text());
    return value == "ORG" || value == "ORGANIZATION";
}

// The first X-ABLABEL line of the same group names the entry: "item1.TEL" takes the text of
// "item1.X-ABLABEL". Group names are compared without regard to ASCII case. A line without a group
// returns early, as otherwise it would match any label line that has no group either.
std::optional<std::string> groupLabel(const VCard& card, const std::string& group) {
    if (group.empty()) return std::nullopt;
    for (const auto& property : card.properties)
        if (property.name == "X-ABLABEL" && upper(property.group) == upper(group)) return property.text();
    return std::nullopt;
}

// Joins the TYPE values with commas in their own spelling, so WORK, pref and voice give
// "WORK,voice". Parameters without a name count too, since old vCards write a bare "HOME"; that is
// also why encoding and charset words have to be filtered out here. If nothing remains there is no
// label at all, rather than an empty one.
std::optional<std::string> typeLabel(const VCardProperty& property) {
    std::string label;
    for (const auto& parameter : property.parameters) {
        if (parameter.name != "TYPE" && !parameter.name.empty()) continue;
        for (const std::string& value : parameter.values) {
            std::string u = upper(value);
            if (u == "PREF" || u == "INTERNET" || u == "QUOTED-PRINTABLE" || u == "BASE64" ||
                u.rfind("CHARSET", 0) == 0)
                continue;
            label += (label.empty() ? "" : ",") + value;
        }
    }
    if (label.empty()) return std::nullopt;
    return label;
}

// The signs in this label make simpleLabel() refuse it, so on an ordinary date line it is written
// as an item label and not as a TYPE parameter.
constexpr const char* kAnniversaryLabel = "_$!<Anniversary>!$_";

bool isAnniversaryLine(const VCardProperty& property) {
    return property.name == "ANNIVERSARY" || property.name == "X-ANNIVERSARY";
}

// A label line of the group wins over TYPE, and the anniversary default applies only when neither
// gives a label. Both readList() and reuse() take labels from here, which is what makes an entry
// read earlier equal to its own line later.
std::optional<std::string> labelOf(const VCard& card, const VCardProperty& property, bool typeIsLabel) {
    if (auto label = groupLabel(card, property.group)) return label;
    auto label = typeIsLabel ? typeLabel(property) : std::nullopt;
    // The anniversary line names its date by itself; the label carries that to another card.
    if (!label && isAnniversaryLine(property)) return kAnniversaryLabel;
    return label;
}

bool isAnniversaryLabel(const std::string& label) { return label == kAnniversaryLabel; }

// Plain decimal digits only; a sign, a space or an empty text gives nothing. The limit of nine
// digits keeps the result below 2^31, which the cast to int in reuse() relies on.
std::optional<std::int64_t> number(std::string_view digits) {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "1980-05-03", "19800503", "--0503", "--05-03", "1980-05", a time after "T"; a year given by
// X-APPLE-OMIT-YEAR is no year.
std::optional<ContactDate> dateOf(const VCardProperty& property) {
    std::string value = property.text();
    // Cutting at "T" drops the time before digits are collected, or its digits would change the
    // count that selects the form below.
    value = value.substr(0, value.find('T'));
    ContactDate date;
    std::string digits;
    bool noYear = value.rfind("--", 0) == 0;
    // With separators removed, the number of digits decides the form: "1980-05-03" becomes
    // 19800503, eight digits, so year 1980, month 5, day 3. Six digits are year and month, four
    // are a year, or month and day after a leading "--". Other counts make the date unreadable.
    for (char c : value)
        if (c >= '0' && c <= '9') digits += c;
    if (noYear) {
        if (digits.size() != 4) return std::nullopt;
        date.month = number(digits.substr(0, 2));
        date.day = number(digits.substr(2, 2));
    } else if (digits.size() == 8) {
        date.year = number(digits.substr(0, 4));
        date.month = number(digits.substr(4, 2));
        date.day = number(digits.substr(6, 2));
    } else if (digits.size() == 6) {
        date.year = number(digits.substr(0, 4));
        date.month = number(digits.substr(4, 2));
    } else if (digits.size() == 4) {
        date.year = number(digits);
    } else {
        return std::nullopt;
    }
    auto omit = property.parameterValues("X-APPLE-OMIT-YEAR");
    // The year goes only if it equals the one the parameter names: 1604-05-03 with the parameter
    // 1604 becomes month 5, day 3, while 1980-05-03 with the same parameter keeps its year.
    if (date.year && !omit.empty() && number(omit.front()) == date.year) date.year.reset();
    return date;
}

std::string twoDigits(std::int64_t value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Writes forms that dateOf() can tell apart by their digit count, hence the padding: year 800
// becomes "0800" and May becomes "05". Without a year the text is "--" and four digits, with 01
// for an absent month or day; with a year it stops at the first absent part.
std::string dateText(const ContactDate& date) {
    if (!date.year) return "--" + twoDigits(date.month.value_or(1)) + twoDigits(date.day.value_or(1));
    std::string year = std::to_string(*date.year);
    while (year.size() < 4) year = "0" + year;
    if (!date.month) return year;
    if (!date.day) return year + "-" + twoDigits(*date.month);
    return year + "-" + twoDigits(*date.month) + "-" + twoDigits(*date.day);
}

// Tells whether a label can stand as TYPE values and come back unchanged from typeLabel(). Commas
// separate values, so "home,voice" passes, while a leading, trailing or doubled comma fails
// because it would make an empty value.
bool simpleLabel(const std::string& label) {
    if (label.empty()) return false;
    for (char c : label)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ','))
            return false;
    return label.front() != ',' && label.back() != ',' && label.find(",,") == std::string::npos;
}

// Always returns at least one part; "home,voice" gives two, which typeLabel() joins again with a
// comma.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

PostalAddressValue addressOf(const VCard& card, const VCardProperty& property) {
    auto parts = property.components();
    // Missing trailing components become empty texts, so the fixed positions below exist even for
    // a short ADR value. Components 0 and 1 have no field in PostalAddressValue and are not read.
    parts.resize(std::max<std::size_t>(parts.size(), 7));
    auto param = [&](const char* name) {
        auto values = property.parameterValues(name);
        return values.empty() ? std::string() : values.front();
    };
    std::string iso = param("X-ISO-COUNTRY-CODE");
    // The parameter has priority; only without it is the X-ABADR line of the same group consulted.
    // If a group has several such lines, the last one counts.
    if (iso.empty() && !property.group.empty())
        for (const auto& other : card.properties)
            if (other.name == "X-ABADR" && upper(other.group) == upper(property.group)) iso = other.text();
    return PostalAddressValue{
        parts[2], param("X-SUBLOCALITY"), parts[3], param("X-SUBADMINISTRATIVEAREA"), parts[4], parts[5], parts[6],
        iso};
}

std::pair<std::string, std::string> instantMessageOf(const VCardProperty& property) {
    std::string value = property.text();
    auto services = property.parameterValues("X-SERVICE-TYPE");
    std::string service = services.empty() ? std::string() : services.front();
    std::size_t colon = value.find(':');
    // The part before the first colon is a scheme only if no "@" or "/" comes before it; find()
    // returns npos, larger than every position, when the sign is absent. "xmpp:bob" gives the user
    // name "bob", and the service "xmpp" unless X-SERVICE-TYPE names one.
    if (colon != std::string::npos && value.find('@') > colon && value.find('/') > colon) {
        if (service.empty()) service = value.substr(0, colon);
        value = value.substr(colon + 1);
    }
    return {service, value};
}

// typeIsLabel is false where TYPE carries part of the value itself; labels of such a list are then
// read and written only through the group's label line.
struct ListKind {
    std::set<std::string> names; // the properties of this list
    bool typeIsLabel = true;
};

// Rebuilds one list of a card by the reuse rule: a wanted entry takes the first unused line with
// its label and value; other entries get new lines. Writes only when the lines differ.
// Takes the label of a new line in a form of its own (returns true), or leaves it to the
// usual TYPE parameter or item label.
using LabelForm = std::function<bool(VCardProperty& line, const std::string& label)>;

// Works in four steps: read the present lines, pair them with the wanted entries, build the new
// sequence, then put it in place of the old lines. read must interpret a line just as readList()
// does for this list, and make must produce a line that read turns back into the same value. Since
// card.properties is replaced, pointers and indexes into it do not outlive a call.
template <typename Value>
void reuse(VCard& card, const ListKind& kind, const std::vector<LabeledValue<Value>>& wanted,
           const std::function<std::optional<Value>(const VCardProperty&)>& read,
           const std::function<VCardProperty(const Value&)>& make, const LabelForm& labelForm = {}) {
    std::vector<std::size_t> current;
    std::vector<std::optional<LabeledValue<Value>>> readings;
    for (std::size_t i = 0; i < card.properties.size(); ++i) {
        if (!kind.names.count(card.properties[i].name)) continue;
        current.push_back(i);
        auto value = read(card.properties[i]);
        if (value)
            readings.push_back(LabeledValue<Value>{labelOf(card, card.properties[i], kind.typeIsLabel), *value});
        else
            readings.push_back(std::nullopt);
    }
    std::vector<char> used(current.size());
    std::vector<std::optional<std::size_t>> chosen; // index into current, or new
    for (const auto& entry : wanted) {
        std::optional<std::size_t> found;
        for (std::size_t k = 0; k < current.size() && !found; ++k)
            if (!used[k] && readings[k] && *readings[k] == entry) found = k;
        if (found) used[*found] = 1;
        chosen.push_back(found);
    }
    bool unchanged = chosen.size() == current.size();
    for (std::size_t k = 0; k < chosen.size() && unchanged; ++k) unchanged = chosen[k] == k;
    if (unchanged) return;

    // New item groups are numbered above the highest one in the whole card, not just in this list:
    // with "item3" present the next is "item4". A lower number could join a new line to a
    // stranger's label. Groups such as "item" without a number are passed over.
    int nextItem = 0;
    for (const auto& property : card.properties) {
        std::string group = upper(property.group);
        if (group.rfind("ITEM", 0) == 0)
            if (auto n = number(group.substr(4))) nextItem = std::max<int>(nextItem, int(*n));
    }
    std::vector<VCardProperty> sequence;
    std::set<std::string> keptGroups;
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        if (chosen[w]) {
            // This copies the line instead of moving it, because the group names of the old lines
            // are read again below.
            sequence.push_back(card.properties[current[*chosen[w]]]);
            if (!sequence.back().group.empty()) keptGroups.insert(upper(sequence.back().group));
            continue;
        }
        VCardProperty property = make(wanted[w].value);
        const auto& label = wanted[w].label;
        // Three ways to write a label, tried in order: the list's own form, which may rename the
        // line, then TYPE, then a separate label line. Labels of a list whose TYPE has another
        // meaning skip the second way.
        if (label && labelForm && labelForm(property, *label)) {
            sequence.push_back(std::move(property));
        } else if (label && kind.typeIsLabel && simpleLabel(*label)) {
            property.parameters.insert(property.parameters.begin(), VCardParameter{"TYPE", splitCommas(*label)});
            sequence.push_back(std::move(property));
        } else if (label) {
            // The label goes on a line of its own, tied to the value by the shared group, and is
            // placed directly behind it.
            property.group = "item" + std::to_string(++nextItem);
            VCardProperty labelLine;
            labelLine.group = property.group;
            labelLine.name = "X-ABLabel";
            labelLine.value = vCardEscaped(*label);
            sequence.push_back(std::move(property));
            sequence.push_back(std::move(labelLine));
        } else {
            sequence.push_back(std::move(property));
        }
    }
    // Groups still used by lines outside this list keep their labels.
    std::set<std::string> removedGroups;
    // Collects the groups of all old lines, reused ones included; keptGroups then takes precedence
    // in the test below.
    for (std::size_t k = 0; k < current.size(); ++k)
        if (!card.properties[current[k]].group.empty()) removedGroups.insert(upper(card.properties[current[k]].group));
    for (std::size_t i = 0; i < card.properties.size(); ++i) {
        const auto& property = card.properties[i];
        if (!kind.names.count(property.name) && property.name != "X-ABLABEL" && !property.group.empty())
            keptGroups.insert(upper(property.group));
    }
    // The new sequence stands where the first old line of the list stood, or at the end if there
    // was none, and the remaining lines keep their order.
    std::vector<VCardProperty> rebuilt;
    bool inserted = false;
    for (std::size_t i = 0; i < card.properties.size(); ++i) {
        auto& property = card.properties[i];
        if (kind.names.count(property.name)) {
            if (!inserted) {
                rebuilt.insert(rebuilt.end(), sequence.begin(), sequence.end());
                inserted = true;
            }
            continue;
        }
        // A label line goes with its value only if nothing else holds the group. When "item1.TEL"
        // is dropped, its label goes too, but it stays if "item1.EMAIL" shares the group.
        std::string group = upper(property.group);
        if ((property.name == "X-ABLABEL" || property.name == "X-ABADR") && removedGroups.count(group) &&
            !keptGroups.count(group))
            continue;
        rebuilt.push_back(std::move(property));
    }
    if (!inserted) rebuilt.insert(rebuilt.end(), sequence.begin(), sequence.end());
    // Until this assignment card.properties holds moved-from lines, so nothing may read the card
    // between the loop and here.
    card.properties = std::move(rebuilt);
    card.changed = true;
}

VCardProperty plain(const char* name, std::string value) {
    VCardProperty property;
    property.name = name;
    property.value = std::move(value);
    return property;
}

// Replaces the first line of that name (or adds one); an empty value removes every such line.
void setSingle(VCard& card, const char* name, const std::string& value) {
    // The value must arrive escaped, with any separators between components already in place. An
    // existing line keeps its group and parameters, and raw is emptied together with the change of
    // value, as in the other places here that replace the value of an existing line.
    auto it =
        std::find_if(card.properties.begin(), card.properties.end(), [&](const auto& p) { return p.name == name; });
    if (value.empty()) {
        if (it == card.properties.end()) return;
        std::erase_if(card.properties, [&](const auto& p) { return p.name == name; });
    } else if (it == card.properties.end()) {
        card.properties.push_back(plain(name, value));
    } else {
        it->value = value;
        it->raw.clear();
    }
    card.changed = true;
}

// No property name occurs in two of these lists, so a reuse() pass over one list leaves the value
// lines of the others in place. The names must be in capitals, as they are compared exactly.
const ListKind kPhones{{"TEL"}, true};
const ListKind kEmails{{"EMAIL"}, true};
const ListKind kAddresses{{"ADR"}, true};
const ListKind kUrls{{"URL"}, true};
// The three kinds of date line form a single list, in card order, so an anniversary line and a
// labelled date are paired by one pass.
const ListKind kDates{{"X-ABDATE", "ANNIVERSARY", "X-ANNIVERSARY"}, true};
// TYPE names the service here, see readSocial(), and so cannot be the label.
const ListKind kSocial{{"X-SOCIALPROFILE"}, false};
const ListKind kMessages{{"IMPP"}, true};

// Order in N: family, given, middle, prefix, suffix. A missing or short N is filled up with empty
// texts, so callers may index 0 to 4.
std::vector<std::string> nameParts(const VCard& card) {
    const VCardProperty* n = card.first("N");
    std::vector<std::string> parts = n ? n->components() : std::vector<std::string>{};
    parts.resize(std::max<std::size_t>(parts.size(), 5));
    return parts;
}

// Index 0 is the organisation and index 1 the department, both empty without an ORG line.
std::vector<std::string> organizationParts(const VCard& card) {
    const VCardProperty* org = card.first("ORG");
    std::vector<std::string> parts = org ? org->components() : std::vector<std::string>{};
    parts.resize(std::max<std::size_t>(parts.size(), 2));
    return parts;
}

// Lines that read cannot interpret are left out, so the list may be shorter than the number of
// lines.
template <typename Value>
std::vector<LabeledValue<Value>> readList(const VCard& card, const ListKind& kind,
                                          const std::function<std::optional<Value>(const VCardProperty&)>& read) {
    std::vector<LabeledValue<Value>> list;
    for (const auto& property : card.properties)
        if (kind.names.count(property.name))
            if (auto value = read(property)) list.push_back({labelOf(card, property, kind.typeIsLabel), *value});
    return list;
}

// These readers fit the signature that readList() and reuse() expect. Only readDate() can return
// nothing; the others turn absent parts into empty texts.
std::optional<std::string> readText(const VCardProperty& p) { return p.text(); }
std::optional<PostalAddressValue> readAddress(const VCard& card, const VCardProperty& p) { return addressOf(card, p); }
std::optional<ContactDate> readDate(const VCardProperty& p) { return dateOf(p); }
std::optional<SocialProfileValue> readSocial(const VCardProperty& p) {
    auto first = [&](const char* name) {
        auto values = p.parameterValues(name);
        return values.empty() ? std::string() : values.front();
    };
    return SocialProfileValue{first("TYPE"), first("X-USER"), first("X-USERID"), p.text()};
}
std::optional<InstantMessageValue> readMessage(const VCardProperty& p) {
    auto [service, username] = instantMessageOf(p);
    return InstantMessageValue{service, username};
}

} // namespace

// The name has to be given in capitals, as the lookup does not fold case.
bool ContactsFrameworkAdapter::isSnapshotProperty(const std::string& name) {
    return snapshotProperties().count(name) > 0;
}

// Works out the decoded size from the length of the text without decoding it. A value that is
// neither base64 nor a data URI, such as a link, counts 0; snapshot() still records a picture
// then.
std::int64_t ContactsFrameworkAdapter::pictureByteCount(const VCardProperty& photo) {
    std::string_view data = photo.value;
    bool base64 = false;
    for (const auto& parameter : photo.parameters)
        for (const auto& value : parameter.values)
            if ((parameter.name == "ENCODING" || parameter.name.empty()) &&
                (upper(value) == "B" || upper(value) == "BASE64"))
                base64 = true;
    // A data URI states its own encoding, which replaces whatever the parameters said. Without
    // ";base64" the characters after the comma are counted as they stand, percent escapes
    // included.
    if (data.rfind("data:", 0) == 0) {
        std::size_t comma = data.find(',');
        if (comma == std::string_view::npos) return 0;
        base64 = data.substr(0, comma).find(";base64") != std::string_view::npos;
        data = data.substr(comma + 1);
        if (!base64) return std::int64_t(data.size());
    }
    if (!base64) return 0;
    // Line folding leaves white space in the data, so it is not counted.
    std::int64_t characters = 0, padding = 0;
    for (char c : data) {
        if (c == '=')
            ++padding;
        else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            ++characters;
    }
    // Four characters stand for three bytes. Six characters and two "=" make 8 / 4 * 3 - 2 = 4
    // bytes; the same data without padding makes 3 + (2 - 1) = 4 as well. The lower bound catches
    // text of nothing but "=", which would come out negative.
    std::int64_t total = characters + padding;
    return std::max<std::int64_t>(0, total / 4 * 3 + (total % 4 ? (total % 4) - 1 : 0) - padding);
}

// Reads the card without changing it. Where a property occurs once in the snapshot, first()
// decides which line counts; missing lines leave the field empty.
ContactSnapshot ContactsFrameworkAdapter::snapshot(const VCard& card, const std::string& identifier) {
    ContactSnapshot result;
    result.identifier = identifier;
    // Either property is enough to make an organisation, whichever vCard version wrote it.
    // Anything else stays a person.
    if (isOrganizationValue(card.first("X-ADDRESSBOOKSERVER-KIND")) || isOrganizationValue(card.first("KIND")))
        result.kind = ContactKind::organization;
    auto names = nameParts(card);
    result.familyName = names[0];
    result.givenName = names[1];
    result.middleName = names[2];
    result.namePrefix = names[3];
    result.nameSuffix = names[4];
    if (const auto* nickname = card.first("NICKNAME")) result.nickname = nickname->text();
    auto organization = organizationParts(card);
    result.organizationName = organization[0];
    result.departmentName = organization[1];
    if (const auto* title = card.first("TITLE")) result.jobTitle = title->text();
    result.phoneNumbers = readList<std::string>(card, kPhones, readText);
    result.emailAddresses = readList<std::string>(card, kEmails, readText);
    result.postalAddresses =
        readList<PostalAddressValue>(card, kAddresses, [&](const VCardProperty& p) { return readAddress(card, p); });
    result.urlAddresses = readList<std::string>(card, kUrls, readText);
    // A birthday line that cannot be read leaves the field empty, just like a missing one.
    if (const auto* birthday = card.first("BDAY")) result.birthday = dateOf(*birthday);
    result.dates = readList<ContactDate>(card, kDates, readDate);
    result.socialProfiles = readList<SocialProfileValue>(card, kSocial, readSocial);
    result.instantMessages = readList<InstantMessageValue>(card, kMessages, readMessage);
    if (const auto* photo = card.first("PHOTO")) result.image = ContactImageInfo{pictureByteCount(*photo)};
    // FN is a vCard's one required name: where N gives none it is the person's name, kept whole
    // so its own order stays ("Chen Wei", "李雷"). An organisation's or nickname's FN is not.
    // An organisation card without ORG is named by its FN.
    if (const auto* formatted = card.first("FN"); formatted && result.personName().empty()) {
        // Because apply() takes its comparison values from here too, a name borrowed from FN
        // appears on both sides and does not by itself cause an N or ORG line to be written.
        std::string name = text::trimmed(formatted->text());
        bool organization = result.kind == ContactKind::organization;
        if (organization && text::isBlank(result.organizationName))
            result.organizationName = name;
        else if (!organization && !name.empty() && !text::same(name, text::trimmed(result.organizationName)) &&
                 !text::same(name, text::trimmed(result.nickname)))
            result.givenName = name;
    }
    // A card may have several notes, and one with visible text is enough.
    for (const auto& property : card.properties)
        if (property.name == "NOTE" && !text::isBlank(property.text())) result.hasNote = true;
    return result;
}

// Changes the card in place until it reads as wanted, field by field. The picture and the note are
// not written: PHOTO and NOTE lines stay as they are, whatever wanted.image and hasNote say. The
// order matters, since FN is derived after the names and the organisation have been settled.
void ContactsFrameworkAdapter::apply(const ContactSnapshot& wanted, VCard& card) {
    ContactSnapshot now = snapshot(card, wanted.identifier);
    bool version4 = card.version.rfind("4", 0) == 0;
    bool namesChanged = false;

    if (now.kind != wanted.kind) {
        const char* kindName = version4 ? "KIND" : "X-ADDRESSBOOKSERVER-KIND";
        // Both spellings are removed before one is added, because snapshot() accepts either and a
        // leftover would still mark the card as an organisation. A person is expressed by having
        // neither line.
        std::erase_if(card.properties,
                      [](const auto& p) { return p.name == "KIND" || p.name == "X-ADDRESSBOOKSERVER-KIND"; });
        if (wanted.kind == ContactKind::organization) card.properties.push_back(plain(kindName, "org"));
        card.changed = true;
    }
    if (!text::same(now.familyName, wanted.familyName) || !text::same(now.givenName, wanted.givenName) ||
        !text::same(now.middleName, wanted.middleName) || !text::same(now.namePrefix, wanted.namePrefix) ||
        !text::same(now.nameSuffix, wanted.nameSuffix)) {
        // All five parts are written even if one differs. Each is escaped by itself, so the
        // semicolons added here remain the separators.
        std::string value = vCardEscaped(wanted.familyName) + ";" + vCardEscaped(wanted.givenName) + ";" +
                            vCardEscaped(wanted.middleName) + ";" + vCardEscaped(wanted.namePrefix) + ";" +
                            vCardEscaped(wanted.nameSuffix);
        auto it =
            std::find_if(card.properties.begin(), card.properties.end(), [](const auto& p) { return p.name == "N"; });
        if (it == card.properties.end())
            card.properties.push_back(plain("N", value));
        else {
            it->value = value;
            it->raw.clear();
        }
        card.changed = true;
        namesChanged = true;
    }
    if (!text::same(now.nickname, wanted.nickname)) setSingle(card, "NICKNAME", vCardEscaped(wanted.nickname));
    if (!text::same(now.organizationName, wanted.organizationName) ||
        !text::same(now.departmentName, wanted.departmentName)) {
        // An empty value makes setSingle() remove the line. A department without an organisation
        // keeps its position through a leading semicolon: "Sales" alone becomes ";Sales" and is
        // read back at index 1.
        std::string value = wanted.organizationName.empty() && wanted.departmentName.empty()
                                ? std::string()
                                : vCardEscaped(wanted.organizationName) +
                                      (wanted.departmentName.empty() ? "" : ";" + vCardEscaped(wanted.departmentName));
        setSingle(card, "ORG", value);
        // The organisation counts as a name because FN falls back on it when the person's name is
        // empty.
        namesChanged = true;
    }
    if (!text::same(now.jobTitle, wanted.jobTitle)) setSingle(card, "TITLE", vCardEscaped(wanted.jobTitle));
    if (namesChanged || !card.first("FN")) {
        // The formatted name follows the names; vCard 3.0 and 4.0 require one.
        std::string formatted;
        // Empty parts add no space: prefix "Dr" and the name "李雷" give "Dr 李雷", and without a
        // prefix just "李雷". The organisation and then the nickname step in only if all three parts
        // are empty.
        for (std::string part : {text::trimmed(wanted.namePrefix),
                                 writtenPersonName(wanted.givenName, wanted.middleName, wanted.familyName),
                                 text::trimmed(wanted.nameSuffix)})
            if (!part.empty()) formatted += (formatted.empty() ? "" : " ") + part;
        if (formatted.empty()) formatted = text::trimmed(wanted.organizationName);
        if (formatted.empty()) formatted = text::trimmed(wanted.nickname);
        const VCardProperty* fn = card.first("FN");
        // The comparison uses the unescaped text, so the value is escaped only when written. A
        // card without FN gets the line even if the text is empty.
        if (!fn || fn->text() != formatted) {
            auto it = std::find_if(card.properties.begin(), card.properties.end(),
                                   [](const auto& p) { return p.name == "FN"; });
            if (it == card.properties.end())
                card.properties.insert(card.properties.begin() + (card.first("VERSION") ? 1 : 0),
                                       plain("FN", vCardEscaped(formatted)));
            else {
                it->value = vCardEscaped(formatted);
                it->raw.clear();
            }
            card.changed = true;
        }
    }

    // Makes the line builder for the lists whose value is a single text; the name is captured as a
    // pointer, so it has to be a literal or live as long.
    auto textLine = [](const char* name) {
        return [name](const std::string& value) { return plain(name, vCardEscaped(value)); };
    };
    reuse<std::string>(card, kPhones, wanted.phoneNumbers, readText, textLine("TEL"));
    reuse<std::string>(card, kEmails, wanted.emailAddresses, readText, textLine("EMAIL"));
    reuse<PostalAddressValue>(
        card, kAddresses, wanted.postalAddresses, [&](const VCardProperty& p) { return readAddress(card, p); },
        [](const PostalAddressValue& a) {
            // The two leading semicolons leave components 0 and 1 empty, so the street lands at
            // index 2, where addressOf() looks for it. The parts that ADR has no component for
            // travel as parameters, and are left out when empty because a missing one reads as
            // empty.
            VCardProperty line =
                plain("ADR", ";;" + vCardEscaped(a.street) + ";" + vCardEscaped(a.city) + ";" + vCardEscaped(a.state) +
                                 ";" + vCardEscaped(a.postalCode) + ";" + vCardEscaped(a.country));
            if (!a.subLocality.empty()) line.parameters.push_back({"X-SUBLOCALITY", {a.subLocality}});
            if (!a.subAdministrativeArea.empty())
                line.parameters.push_back({"X-SUBADMINISTRATIVEAREA", {a.subAdministrativeArea}});
            if (!a.isoCountryCode.empty()) line.parameters.push_back({"X-ISO-COUNTRY-CODE", {a.isoCountryCode}});
            return line;
        });
    reuse<std::string>(card, kUrls, wanted.urlAddresses, readText, textLine("URL"));

    // The pointer is valid only until setSingle() alters the list of lines. An unreadable BDAY
    // counts as no birthday: it stays if none is wanted and is overwritten if one is.
    const VCardProperty* birthday = card.first("BDAY");
    std::optional<ContactDate> current = birthday ? dateOf(*birthday) : std::nullopt;
    if (current != wanted.birthday) {
        if (!wanted.birthday && !birthday) {
            // an unreadable date stays as it is
        } else {
            setSingle(card, "BDAY", wanted.birthday ? dateText(*wanted.birthday) : std::string());
        }
    }
    // An anniversary is written as the card's anniversary line, which other vCard tools read as
    // such (only one per card; a further one keeps the labelled date form).
    bool hasAnniversary = false;
    // A present anniversary line takes the single place only if its date is still wanted. If the
    // card has 2001-06-02 and 2002-06-02 is wanted instead, the old line goes in the rewrite and
    // the new date may become the anniversary line.
    for (const auto& property : card.properties)
        if (isAnniversaryLine(property)) {
            auto date = dateOf(property);
            hasAnniversary = hasAnniversary || std::any_of(wanted.dates.begin(), wanted.dates.end(),
                                                           [&](const auto& d) { return date && d.value == *date; });
        }
    reuse<ContactDate>(
        card, kDates, wanted.dates, readDate, [](const ContactDate& date) { return plain("X-ABDATE", dateText(date)); },
        [&](VCardProperty& line, const std::string& label) {
            // Returning false sends the entry down the usual way, so a second anniversary becomes
            // an X-ABDATE line with an item label. Returning true writes no label, since labelOf()
            // derives it from the line's name. The flag is captured by reference so that the next
            // entry sees the place taken.
            if (hasAnniversary || !isAnniversaryLabel(label)) return false;
            line.name = version4 ? "ANNIVERSARY" : "X-ANNIVERSARY";
            hasAnniversary = true;
            return true;
        });
    reuse<SocialProfileValue>(card, kSocial, wanted.socialProfiles, readSocial, [](const SocialProfileValue& s) {
        VCardProperty line = plain("X-SOCIALPROFILE", vCardEscaped(s.urlString));
        // TYPE, X-USER and X-USERID mirror readSocial(); the label, if any, is added by reuse() as
        // an item label.
        if (!s.service.empty()) line.parameters.push_back({"TYPE", {s.service}});
        if (!s.username.empty()) line.parameters.push_back({"X-USER", {s.username}});
        if (!s.userIdentifier.empty()) line.parameters.push_back({"X-USERID", {s.userIdentifier}});
        return line;
    });
    reuse<InstantMessageValue>(card, kMessages, wanted.instantMessages, readMessage, [](const InstantMessageValue& m) {
        // The scheme keeps only ASCII letters and digits of the service, in lower case: "My Chat"
        // with user "bob" gives "mychat:bob". The exact spelling survives in X-SERVICE-TYPE, which
        // instantMessageOf() prefers over the scheme.
        std::string scheme;
        for (char c : m.service)
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                scheme += c;
            else if (c >= 'A' && c <= 'Z')
                scheme += char(c - 'A' + 'a');
        VCardProperty line = plain("IMPP", (scheme.empty() ? "x-apple" : scheme) + ":" + vCardEscaped(m.username));
        if (!m.service.empty()) line.parameters.push_back({"X-SERVICE-TYPE", {m.service}});
        return line;
    });
}

std::string ContactsFrameworkAdapter::vCardText(const ContactSnapshot& snapshot) {
    VCard card;
    // The version line has to be there before apply() runs, because FN is inserted relative to it.
    // On this otherwise empty card each filled list entry becomes a new line; the picture and the
    // note do not appear in the text, as apply() does not write them.
    card.properties.push_back(plain("VERSION", "3.0"));
    apply(snapshot, card);
    return card.serialized();
}

} // namespace daziru::contacts
