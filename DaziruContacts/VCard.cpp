/*
 * Reads vCard text into cards and writes cards back. readVCards joins folded lines, splits each
 * into group, name, parameters and value, and keeps the source bytes beside the decoded value, for
 * the line and for the card. serialized returns those bytes while the card is unchanged and
 * otherwise builds it line by line, using vCardLine where a line has no bytes kept. closedVCards
 * repairs text that may not read as a whole and tests its own output with readVCards. Reading
 * problems come back as text in the result's error.
 */
#include "DaziruContacts/VCard.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruPlatform/UnicodeText.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <unicode/ucnv.h>

namespace daziru::contacts {

namespace {

std::string upper(std::string_view text) { return text::asciiUppercased(text); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return a.size() == b.size() && upper(a) == upper(b); }

// Valid UTF-8 without NUL.
std::string cleanText(std::string_view bytes) {
    std::string text = platform::sanitizedUtf8(bytes);
    if (text.find('\0') == std::string::npos) return text;
    std::string result;
    for (char c : text) {
        if (c == '\0')
            result += "\xEF\xBF\xBD";
        else
            result += c;
    }
    return result;
}

// An unknown charset or any other ICU error is no failure here: the bytes then go through
// cleanText as they are.
std::string fromCharset(std::string_view bytes, const std::string& charset) {
    if (charset.empty() || equalsIgnoringCase(charset, "UTF-8") || equalsIgnoringCase(charset, "US-ASCII"))
        return cleanText(bytes);
    UErrorCode status = U_ZERO_ERROR;
    // Four output bytes for each input byte plus 16, so 10 bytes get room for 56. Sizes are passed
    // as int32_t, so four times the value must stay below 2 GB, which the default maximumBytes of
    // 128 MB ensures.
    std::string out(bytes.size() * 4 + 16, '\0');
    int32_t length = ucnv_convert("UTF-8", charset.c_str(), out.data(), int32_t(out.size()), bytes.data(),
                                  int32_t(bytes.size()), &status);
    if (U_FAILURE(status) || length < 0) return cleanText(bytes);
    out.resize(std::size_t(length));
    return cleanText(out);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Broken escapes are kept as they stand.
std::string quotedPrintableDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "=41" passes with 2 < 3 and gives "A", while a
        // final "=4" is copied. The result is raw bytes, still in the charset of the line.
        if (text[i] == '=' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                result += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// A physical line: [begin, end) without its line end, next = start of the following line.
struct PhysicalLine {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

// Walks the data by physical lines; CR LF, a lone CR and a lone LF each end one. peek leaves the
// position alone, so a line that turns out to be no continuation stays for the next take. The data
// must outlive the reader.
class LineReader {
public:
    explicit LineReader(std::string_view data) : data_(data) {}
    bool atEnd() const { return at_ >= data_.size(); }
    std::size_t position() const { return at_; }
    PhysicalLine peek() const {
        std::size_t end = data_.find_first_of("\r\n", at_);
        if (end == std::string_view::npos) return {at_, data_.size(), data_.size()};
        std::size_t next = end + 1;
        if (data_[end] == '\r' && next < data_.size() && data_[next] == '\n') ++next;
        return {at_, end, next};
    }
    PhysicalLine take() {
        PhysicalLine line = peek();
        at_ = line.next;
        return line;
    }

private:
    std::string_view data_;
    std::size_t at_ = 0;
};

// A line after unfolding. text has lost line ends and fold marks, so rawBegin and rawEnd, offsets
// into the source data, are what finds the exact bytes again.
struct LogicalLine {
    std::string text;
    std::size_t rawBegin;
    std::size_t rawEnd;
};

// Splits "group.NAME;params:value" (value still undecoded). False when there is no colon or no name.
bool parseContentLine(const std::string& line, VCardProperty& property, std::string& value, const VCardLimits& limits,
                      std::string& error) {
    std::size_t at = 0;
    std::size_t nameEnd = line.find_first_of(";:");
    if (nameEnd == std::string::npos) {
        error = "a line without a colon";
        return false;
    }
    std::string fullName = line.substr(0, nameEnd);
    // The last dot splits, so "a.b.TEL" has the group "a.b" and the name "TEL".
    if (auto dot = fullName.rfind('.'); dot != std::string::npos) {
        property.group = fullName.substr(0, dot);
        fullName = fullName.substr(dot + 1);
    }
    property.name = upper(fullName);
    if (property.name.empty()) {
        error = "a line without a property name";
        return false;
    }
    at = nameEnd;
    while (at < line.size() && line[at] == ';') {
        ++at;
        if (property.parameters.size() >= limits.maximumParameters) {
            error = "too many parameters";
            return false;
        }
        VCardParameter parameter;
        // In "TEL;HOME:1" the search stops at the colon, "HOME" becomes a value under an empty
        // name, and the colon is left for the loop test to end on.
        std::size_t nameStop = line.find_first_of("=;:", at);
        if (nameStop == std::string::npos) {
            error = "a parameter without an end";
            return false;
        }
        std::string name = line.substr(at, nameStop - at);
        at = nameStop;
        if (line[at] != '=') {
            parameter.values.push_back(name); // vCard 2.1 bare type
            property.parameters.push_back(std::move(parameter));
            continue;
        }
        parameter.name = upper(name);
        ++at;
        // Values separated by ",", each possibly quoted.
        while (true) {
            std::string valueText;
            // Inside quotes the separators are plain characters, so LABEL="a:b;c" holds the one
            // value a:b;c.
            if (at < line.size() && line[at] == '"') {
                std::size_t close = line.find('"', at + 1);
                if (close == std::string::npos) {
                    error = "an unclosed quoted parameter value";
                    return false;
                }
                valueText = line.substr(at + 1, close - at - 1);
                at = close + 1;
            } else {
                std::size_t stop = line.find_first_of(",;:", at);
                if (stop == std::string::npos) {
                    error = "a parameter without an end";
                    return false;
                }
                valueText = line.substr(at, stop - at);
                at = stop;
            }
            parameter.values.push_back(cleanText(valueText));
            if (at < line.size() && line[at] == ',') {
                ++at;
                continue;
            }
            break;
        }
        property.parameters.push_back(std::move(parameter));
    }
    // Also reached when some other character follows a closing quote, as in TYPE="a"b:1, because
    // the loop above goes on at ";" alone.
    if (at >= line.size() || line[at] != ':') {
        error = "a line without a colon";
        return false;
    }
    value = line.substr(at + 1);
    return true;
}

// vCard 2.1 allows both "ENCODING=QUOTED-PRINTABLE" and a bare "QUOTED-PRINTABLE", so parameters
// without a name are searched too.
bool isQuotedPrintable(const VCardProperty& property) {
    for (const auto& parameter : property.parameters) {
        bool encoding = parameter.name == "ENCODING" || parameter.name.empty();
        if (!encoding) continue;
        for (const auto& value : parameter.values)
            if (equalsIgnoringCase(value, "QUOTED-PRINTABLE")) return true;
    }
    return false;
}

std::string charsetOf(const VCardProperty& property) {
    auto values = property.parameterValues("CHARSET");
    return values.empty() ? std::string() : values.front();
}

// A value with a separator must be quoted, or parseContentLine would split it. That parser knows
// no escape for a quote, so quotes inside are dropped: a"b:c is written as "ab:c".
std::string paramValueText(const std::string& value) {
    if (value.find_first_of(":;,\"") == std::string::npos) return value;
    std::string cleaned;
    for (char c : value)
        if (c != '"') cleaned += c;
    return "\"" + cleaned + "\"";
}

} // namespace

// Gathers over all parameters of the name, so "TYPE=HOME;TYPE=CELL" and "TYPE=HOME,CELL" give the
// same list. The argument may have any case, but stored names must be upper case. Bare types sit
// under the empty name and are not found as "TYPE".
std::vector<std::string> VCardProperty::parameterValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& parameter : parameters)
        if (parameter.name == upper(name))
            values.insert(values.end(), parameter.values.begin(), parameter.values.end());
    return values;
}

bool VCardProperty::hasParameter(std::string_view name) const {
    return std::any_of(parameters.begin(), parameters.end(),
                       [&](const VCardParameter& p) { return p.name == upper(name); });
}

// One pass from left to right, so each backslash takes the next character with it: "Doe;John\;Jr"
// gives "Doe" and "John;Jr". An empty value gives one empty part, never an empty list, and a
// backslash at the very end is kept.
std::vector<std::string> VCardProperty::components() const {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            parts.back() += (next == 'n' || next == 'N') ? '\n' : next;
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string VCardProperty::text() const {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            result += (next == 'n' || next == 'N') ? '\n' : next;
        } else {
            result += value[i];
        }
    }
    return result;
}

// The name is compared as given, so it must be upper case. The pointer leads into properties and
// holds only until that vector changes.
const VCardProperty* VCard::first(std::string_view name) const {
    for (const auto& property : properties)
        if (property.name == name) return &property;
    return nullptr;
}

// A CR LF pair, a lone CR and a lone LF each become one "\n" escape, since a real line end in a
// value would end the content line.
std::string vCardEscaped(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' || c == ';' || c == ',') {
            result += '\\';
            result += c;
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            result += "\\n";
        } else if (c == '\n') {
            result += "\\n";
        } else {
            result += c;
        }
    }
    return result;
}

// Writes value as it stands, so a value made here must already have gone through vCardEscaped.
std::string vCardLine(const VCardProperty& property) {
    std::string line = property.group.empty() ? std::string() : property.group + ".";
    line += property.name;
    for (const auto& parameter : property.parameters) {
        line += ';';
        if (!parameter.name.empty()) line += parameter.name + "=";
        for (std::size_t i = 0; i < parameter.values.size(); ++i)
            line += (i ? "," : "") + paramValueText(parameter.values[i]);
    }
    line += ':';
    line += property.value;
    // Fold at 75 octets, never inside a UTF-8 sequence.
    std::string folded;
    folded.reserve(line.size() + line.size() / 70 * 3 + 2);
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto byte = static_cast<unsigned char>(line[i]);
        bool starts = (byte & 0xC0) != 0x80;
        if (starts && column >= 75) {
            folded += "\r\n ";
            // The space that marks the fold is the first octet of the new line, so 74 more fit:
            // 160 ASCII octets become 75, then 1 + 74, then 1 + 11.
            column = 1;
        }
        folded += line[i];
        ++column;
    }
    return folded + "\r\n";
}

// The kept bytes win while changed is false, so an edit must set changed and also clear raw on the
// edited property, or the old bytes are written. In a changed card the untouched lines still go
// out byte for byte.
std::string VCard::serialized() const {
    if (!changed && !raw.empty()) return raw;
    std::string text = "BEGIN:VCARD\r\n";
    if (!first("VERSION")) text += "VERSION:" + version + "\r\n";
    for (const auto& property : properties) text += property.raw.empty() ? vCardLine(property) : property.raw;
    return text + "END:VCARD\r\n";
}

// Two nested loops share one reader: the outer one looks for BEGIN:VCARD, the inner one turns
// lines into properties until END:VCARD. An error returns at once with the finished cards, and the
// card being read is dropped.
VCardReadResult readVCards(std::string_view data, const VCardLimits& limits) {
    VCardReadResult result;
    if (data.size() > limits.maximumBytes) {
        result.error = "the vCard data is larger than " + std::to_string(limits.maximumBytes >> 20) + " MB";
        return result;
    }
    LineReader reader(data);
    // Logical lines: a physical line plus the following ones that begin with a space or a tab.
    auto nextLogical = [&](LogicalLine& line) {
        if (reader.atEnd()) return false;
        PhysicalLine first = reader.take();
        line.rawBegin = first.begin;
        line.text.assign(data.substr(first.begin, first.end - first.begin));
        std::size_t rawEnd = first.next;
        while (!reader.atEnd()) {
            PhysicalLine more = reader.peek();
            if (more.end == more.begin || (data[more.begin] != ' ' && data[more.begin] != '\t')) break;
            reader.take();
            // Exactly one blank is removed, so "NOTE:ab" followed by a line of two blanks and "c"
            // gives "NOTE:ab c".
            line.text.append(data.substr(more.begin + 1, more.end - more.begin - 1));
            rawEnd = more.next;
        }
        line.rawEnd = rawEnd;
        return true;
    };

    LogicalLine line;
    while (nextLogical(line)) {
        std::string trimmed = line.text;
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
        if (trimmed.empty()) continue;
        if (!equalsIgnoringCase(trimmed, "BEGIN:VCARD")) {
            result.error = "text outside a card";
            return result;
        }
        if (result.cards.size() >= limits.maximumCards) {
            result.error = "too many cards";
            return result;
        }
        VCard card;
        card.version.clear();
        // Taken now, because the inner loop reuses line and would lose where the card began.
        std::size_t cardBegin = line.rawBegin;
        bool ended = false;
        while (nextLogical(line)) {
            if (line.text.empty()) continue;
            // Twelve characters are enough for both marks, the longer having 11, and spare an
            // upper-case copy of a long value such as a photo.
            std::string upperLine = upper(line.text.substr(0, std::min<std::size_t>(line.text.size(), 12)));
            if (upperLine.rfind("END:VCARD", 0) == 0) {
                card.raw.assign(data.substr(cardBegin, line.rawEnd - cardBegin));
                ended = true;
                break;
            }
            if (upperLine.rfind("BEGIN:VCARD", 0) == 0) {
                result.error = "a card inside a card";
                return result;
            }
            if (card.properties.size() >= limits.maximumProperties) {
                result.error = "a card with more than " + std::to_string(limits.maximumProperties) + " lines";
                return result;
            }
            VCardProperty property;
            std::string value;
            std::string error;
            if (!parseContentLine(line.text, property, value, limits, error)) {
                result.error = "card " + std::to_string(result.cards.size() + 1) + ": " + error;
                return result;
            }
            std::size_t rawEnd = line.rawEnd;
            // Lines are joined before decoding, because a decoded "=3D" at the end would look like
            // another soft break. The lines taken here lose no leading blank, and rawEnd moves
            // along so that raw covers them.
            if (isQuotedPrintable(property)) {
                // Soft line breaks: a value ending in "=" goes on in the next line.
                while (!value.empty() && value.back() == '=' && !reader.atEnd()) {
                    PhysicalLine more = reader.take();
                    value.pop_back();
                    value.append(data.substr(more.begin, more.end - more.begin));
                    rawEnd = more.next;
                }
                value = quotedPrintableDecoded(value);
            }
            // Quoted-printable comes off first and leaves bytes in the charset of the line. With
            // CHARSET=ISO-8859-1, "=E9" is first the byte E9 and then C3 A9 in UTF-8.
            property.value = fromCharset(value, charsetOf(property));
            property.raw.assign(data.substr(line.rawBegin, rawEnd - line.rawBegin));
            if (property.name == "VERSION") card.version = property.value;
            card.properties.push_back(std::move(property));
        }
        if (!ended) {
            result.error = "card " + std::to_string(result.cards.size() + 1) + " has no END:VCARD";
            return result;
        }
        // A missing and an empty VERSION both end here. No property is added for it; serialized
        // writes the line if it has to build the card.
        if (card.version.empty()) card.version = "3.0";
        card.changed = false;
        result.cards.push_back(std::move(card));
    }
    return result;
}

} // namespace daziru::contacts

namespace daziru::contacts {

namespace {

// A card of the given lines (each with its line end), closed.
std::string cardOf(const std::vector<std::string_view>& lines) {
    std::string text = "BEGIN:VCARD\r\n";
    for (std::string_view line : lines) {
        text += line;
        if (line.empty() || line.back() != '\n') text += "\r\n";
    }
    return text + "END:VCARD\r\n";
}

// Exactly one card is asked for, because a line that is itself END:VCARD or BEGIN:VCARD would
// close the card early or nest another.
bool readsAsOneCard(const std::string& text) {
    VCardReadResult read = readVCards(text);
    return read.error.empty() && read.cards.size() == 1;
}

// The card again, every line that cannot be read kept as a value of its own.
std::string salvagedCard(const std::vector<std::string_view>& lines) {
    std::vector<std::string_view> kept;
    std::deque<std::string> made; // the lines made here; a deque never moves them
    // Each line is tried with its folded continuations in a card of its own, so one bad line does
    // not cost its neighbours.
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = at + 1;
        while (end < lines.size() && !lines[end].empty() && (lines[end][0] == ' ' || lines[end][0] == '\t')) ++end;
        std::vector<std::string_view> logical(lines.begin() + std::ptrdiff_t(at), lines.begin() + std::ptrdiff_t(end));
        if (readsAsOneCard(cardOf(logical))) {
            kept.insert(kept.end(), logical.begin(), logical.end());
        } else {
            std::string text;
            for (std::size_t i = 0; i < logical.size(); ++i) {
                std::string_view line = logical[i];
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
                // A continuation loses its fold mark. The trimming above leaves that leading
                // blank, so substr(1) stays in range.
                text += i == 0 ? line : line.substr(1);
            }
            VCardProperty property;
            property.name = "X-DAZIRU-UNREADABLE";
            // The whole line, name and parameters included, moves behind the colon of a
            // well-formed line, which is why it can be read now.
            property.value = vCardEscaped(cleanText(text));
            made.push_back(vCardLine(property));
            kept.push_back(made.back());
        }
        at = end;
    }
    return cardOf(kept);
}

} // namespace

std::optional<std::string> notVCardText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return "in UTF-16, not UTF-8";
    // Without a byte-order mark, UTF-16 shows as zero bytes on one side of every ASCII letter.
    const std::size_t head = std::min<std::size_t>(bytes.size(), 512);
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < head; ++i)
        if (bytes[i] == '\0') ++zeros[i % 2];
    // UTF-16 means at least a quarter of the bytes zero on one side and under an eighth on the
    // other. "BEGIN:VCARD" in little-endian has 22 bytes with 11 zeros at odd places: 44 >= 22 and
    // 0 < 22. The loop below would call the same bytes "not text", so this test goes first.
    if (head >= 8 && std::max(zeros[0], zeros[1]) * 4 >= head && std::min(zeros[0], zeros[1]) * 8 < head)
        return "in UTF-16, not UTF-8";
    for (char c : bytes) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x7F || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' && byte != '\r'))
            return "not text";
    }
    return std::nullopt;
}

// Collects the lines between the marks and writes each group through flush. BEGIN and END are
// written anew and blank lines are dropped. cards is only added to, so the caller sets its start
// value.
std::string closedVCards(std::string_view data, std::int64_t& cards) {
    std::string out;
    std::vector<std::string_view> lines;
    bool inside = false;
    auto flush = [&] {
        std::string card = cardOf(lines);
        out += readsAsOneCard(card) ? card : salvagedCard(lines);
        ++cards;
        lines.clear();
        inside = false;
    };
    for (std::size_t at = 0; at < data.size();) {
        std::size_t end = data.find('\n', at);
        std::size_t next = end == std::string_view::npos ? data.size() : end + 1;
        std::string_view line = data.substr(at, next - at);
        at = next;
        std::string_view content = line;
        while (!content.empty() &&
               (content.back() == '\n' || content.back() == '\r' || content.back() == ' ' || content.back() == '\t'))
            content.remove_suffix(1);
        std::string head = upper(content.substr(0, std::min<std::size_t>(content.size(), 11)));
        if (head == "BEGIN:VCARD" && content.size() == 11) {
            // A BEGIN while a card is open means that the open one had no END.
            if (inside) flush();
            inside = true;
        } else if (inside && head.rfind("END:VCARD", 0) == 0 && content.size() == 9) {
            flush();
        } else if (!content.empty()) {
            // A stray END:VCARD lands here too; it breaks the card made for it, so salvagedCard
            // keeps it as an unreadable line.
            inside = true; // text outside a card becomes a card of its own
            lines.push_back(line);
        }
    }
    if (inside) flush();
    return out;
}

} // namespace daziru::contacts
