#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::contacts {

struct VCardParameter {
    std::string name; // upper case; empty for a bare vCard 2.1 type ("TEL;HOME:")
    std::vector<std::string> values;
    bool operator==(const VCardParameter&) const = default;
};

// One content line: "group.NAME;PARAM=value:value".
struct VCardProperty {
    std::string group;
    std::string name; // upper case
    std::vector<VCardParameter> parameters;
    // The value as text: unfolded, quoted-printable and charset decoded to UTF-8, escapes kept.
    std::string value;
    // The exact bytes the line was read from (all its physical lines and line ends); empty for
    // a line made or changed here, which is written anew.
    std::string raw;

    std::vector<std::string> parameterValues(std::string_view name) const;
    bool hasParameter(std::string_view name) const;
    // The value split at unescaped ";" with the escapes removed.
    std::vector<std::string> components() const;
    std::string text() const; // the value with the escapes removed

    bool operator==(const VCardProperty&) const = default;
};

// One card; its lines in order (VERSION among them), without BEGIN and END.
struct VCard {
    std::string version = "3.0";
    std::vector<VCardProperty> properties;
    // The card's exact bytes as read, written back unchanged while nothing was changed.
    std::string raw;
    bool changed = true;

    const VCardProperty* first(std::string_view name) const;
    std::string serialized() const;
};

// Bounds of what the reader accepts from outside.
struct VCardLimits {
    std::size_t maximumBytes = std::size_t(128) << 20;
    std::size_t maximumProperties = 20000;
    std::size_t maximumParameters = 200;
    std::size_t maximumCards = 1000000;
};

struct VCardReadResult {
    std::vector<VCard> cards;
    std::string error; // empty when every card was read
};

// Reads vCard 2.1, 3.0 and 4.0 text. Never throws; what cannot be read ends the reading with a
// clear error, the cards read before it kept.
VCardReadResult readVCards(std::string_view data, const VCardLimits& limits = {});

// The cards of a text that may not read as a whole, each closed so that any vCard reader finds
// them all: a card that reads as it stands keeps its bytes, a card without END:VCARD is closed,
// text outside a card becomes a card of its own, and a line that cannot be read is kept whole
// as the value of an "X-DAZIRU-UNREADABLE" line. `cards` counts the cards written.
std::string closedVCards(std::string_view data, std::int64_t& cards);

// Why bytes are no vCard text at all, or nothing when they are text: "in UTF-16, not UTF-8" (a
// byte-order mark, or zero bytes beside every other character), "not text" (zero bytes or other
// control characters). Such a file holds no card that can be kept as text, not even in part.
std::optional<std::string> notVCardText(std::string_view bytes);

// Escapes a text for a value component ("\\", ";", ",", newlines).
std::string vCardEscaped(std::string_view text);
// One content line with its folding at 75 octets and CRLF.
std::string vCardLine(const VCardProperty& property);

} // namespace daziru::contacts
