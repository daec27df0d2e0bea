/*
 * Reads phone numbers typed in free form into a calling code, a national number and an optional
 * extension, so that different spellings of one number can be compared by key. normalize folds
 * digits to ASCII, takes off a dialling scheme, splits off the extension and passes the bare
 * digits on to the international or the national reading. Both readings rest on a fixed region
 * table, which is built on first use. The normaliser itself holds just its default region, so a
 * call leaves nothing behind for the next one. The JSON functions store a result and read it back.
 */
#include "DaziruContacts/PhoneNumberNormalizer.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/IcuText.h"
#include "DaziruContacts/JsonFields.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Environment.h"

#include <algorithm>
#include <array>
#include <unicode/uchar.h>

namespace daziru::contacts {

using nlohmann::json;

namespace {

// In the order of the enumerators of PhoneNumberNotation. These names are written to JSON, and
// from_json refuses a name that is not here, so a changed name makes stored numbers unreadable.
constexpr std::array<std::string_view, 3> kNotationNames = {"international", "nationalWithTrunkPrefix",
                                                            "nationalWithoutTrunkPrefix"};

constexpr std::array<std::string_view, 4> kSchemes = {"tel://", "tel:", "callto:", "telprompt:"};

// Characters that normalize drops between digits. Besides ASCII punctuation these are the no-break
// and thin spaces, the typographic dashes and the minus sign that copied text often holds. Any
// other character that is no digit or plus makes the whole number unreadable.
constexpr std::array<char32_t, 18> kSeparators = {U' ',   U'-',   U'.',   U'/',   U'(',   U')',
                                                  U'[',   U']',   0x00A0, 0x2010, 0x2011, 0x2012,
                                                  0x2013, 0x2014, 0x2212, 0x202F, 0x2009, U'\t'};

// Calling codes of two digits. What begins with neither 0, 1, 7 nor one of these is taken as a
// three-digit code, so a two-digit code missing here would swallow the first digit of the national
// number.
constexpr std::array<std::string_view, 44> kTwoDigitCallingCodes = {
    "20", "27", "30", "31", "32", "33", "34", "36", "39", "40", "41", "43", "44", "45", "46",
    "47", "48", "49", "51", "52", "53", "54", "55", "56", "57", "58", "60", "61", "62", "63",
    "64", "65", "66", "81", "82", "84", "86", "90", "91", "92", "93", "94", "95", "98"};

// Arguments in table order: region code, calling code, trunk prefix, whether that prefix is
// dropped after the calling code, international prefixes, shortest and longest national number,
// and the length of a carrier code dialled after the trunk prefix.
PhoneRegion row(std::string code, std::string callingCode, std::optional<std::string> trunk, bool drops,
                std::vector<std::string> prefixes, int minimum, int maximum, int carrier) {
    return PhoneRegion{
        std::move(code), std::move(callingCode), std::move(trunk), drops, std::move(prefixes), minimum, maximum,
        carrier};
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isSeparator(char32_t c) {
    for (char32_t separator : kSeparators)
        if (separator == c) return true;
    return false;
}

// The regular-expression engine's white space: the Unicode White_Space property.
bool isPatternSpace(char32_t c) {
    // ASCII is settled without a property lookup: the space and the range from tab to carriage
    // return.
    if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
    return u_isUWhiteSpace(UChar32(c));
}

// What "." does not match.
bool isLineTerminator(char32_t c) {
    return c == U'\n' || c == 0x0B || c == 0x0C || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Case-insensitive match of one ASCII letter of the pattern.
bool matchesLetter(char32_t c, char letter) {
    // The pattern letter must be lower case, as its upper form is computed from it: 'x' - 'a' +
    // 'A' is 'X'.
    if (c == char32_t(letter) || c == char32_t(letter - 'a' + 'A')) return true;
    return letter == 's' && c == 0x017F; // long s folds to s
}

// Encodes the characters from `from` up to but not including `to`. `to` must not be below `from`,
// or the unsigned difference given to reserve wraps round.
std::string utf8(const std::u32string& text, std::size_t from, std::size_t to) {
    std::string result;
    result.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) icu::append(result, UChar32(text[i]));
    return result;
}

} // namespace

const std::vector<PhoneRegion>& PhoneRegion::all() {
    // Built once and kept for the life of the program, so references into it stay valid. Austria
    // must stay the first row, because austria() takes the front. No calling code occurs twice; if
    // two regions shared one, regionForCallingCode would find just the first of them.
    static const std::vector<PhoneRegion> table = {
        row("AT", "43", "0", true, {"00"}, 4, 13, 0),          row("DE", "49", "0", true, {"00"}, 4, 13, 0),
        row("CH", "41", "0", true, {"00"}, 8, 9, 0),           row("LI", "423", std::nullopt, true, {"00"}, 7, 9, 0),
        row("PL", "48", "0", true, {"00"}, 9, 9, 0),           row("HU", "36", "06", true, {"00"}, 8, 9, 0),
        row("RU", "7", "8", false, {"810", "00"}, 10, 10, 0),  row("IT", "39", std::nullopt, true, {"00"}, 6, 11, 0),
        row("FR", "33", "0", true, {"00"}, 9, 9, 0),           row("ES", "34", std::nullopt, true, {"00"}, 9, 9, 0),
        row("PT", "351", std::nullopt, true, {"00"}, 9, 9, 0), row("BR", "55", "0", true, {"00"}, 10, 11, 2),
        row("GB", "44", "0", true, {"00"}, 7, 10, 0),          row("US", "1", "1", true, {"011", "00"}, 10, 10, 0),
    };
    return table;
}

const PhoneRegion& PhoneRegion::austria() {
    static const PhoneRegion& region = all().front();
    return region;
}

std::optional<PhoneRegion> PhoneRegion::region(std::string_view code) {
    std::string upper(code);
    // Only ASCII letters are raised, independent of the process locale: "at" finds AT.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const PhoneRegion& entry : all())
        if (entry.code == upper) return entry;
    return std::nullopt;
}

std::optional<PhoneRegion> PhoneRegion::regionForCallingCode(std::string_view callingCode) {
    for (const PhoneRegion& entry : all())
        if (entry.callingCode == callingCode) return entry;
    return std::nullopt;
}

// Takes what stands between the first underscore and a following "." or "@". "de_AT.UTF-8" gives
// "AT"; "C" has no underscore and "zh_Hans_CN" gives "Hans_CN", which is not two characters long,
// so both end at Austria.
PhoneRegion PhoneRegion::forLocale(std::string_view name) {
    std::size_t underscore = name.find('_');
    if (underscore == std::string_view::npos) return austria();
    std::string_view rest = name.substr(underscore + 1);
    rest = rest.substr(0, rest.find_first_of(".@"));
    if (rest.size() != 2) return austria();
    return region(rest).value_or(austria());
}

PhoneRegion PhoneRegion::current() {
    // The first variable that yields a value decides, even when its locale names no region of the
    // table: LC_ALL=C with LANG=de_DE.UTF-8 gives Austria, not Germany.
    for (const char* variable : {"LC_ALL", "LANG"}) {
        if (auto value = platform::envNonEmpty(variable)) return forLocale(*value);
    }
    return austria();
}

std::string_view rawValue(PhoneNumberNotation notation) { return platform::enumName(kNotationNames, notation); }

std::optional<PhoneNumberNotation> phoneNumberNotationFromRawValue(std::string_view name) {
    return platform::enumFromName<PhoneNumberNotation>(kNotationNames, name);
}

// Calling code "43" and national number "6641234567" give "+436641234567". The extension is left
// to matchKey.
std::string NormalizedPhoneNumber::e164() const { return "+" + countryCallingCode + nationalNumber; }

std::optional<std::string> NormalizedPhoneNumber::matchKey() const {
    if (!isMatchable) return std::nullopt;
    std::string key = e164();
    // The extension is part of the key, so two extensions of one switchboard count as different
    // numbers, and so do a number with and without its extension.
    if (extensionDigits) key += ";ext=" + *extensionDigits;
    return key;
}

void to_json(json& j, const NormalizedPhoneNumber& v) {
    j = json{{"countryCallingCode", v.countryCallingCode},
             {"nationalNumber", v.nationalNumber},
             {"notation", std::string(rawValue(v.notation))},
             {"isMatchable", v.isMatchable}};
    // Absent optional values are left out of the object rather than written as null.
    if (v.extensionDigits) j["extensionDigits"] = *v.extensionDigits;
    if (v.regionCode) j["regionCode"] = *v.regionCode;
}

void from_json(const json& j, NormalizedPhoneNumber& v) {
    using namespace jsonfields;
    requireObject(j, "phone number");
    // Filled apart from v and moved over at the end, so an error thrown on the way leaves the
    // caller's value as it was.
    NormalizedPhoneNumber read;
    read.countryCallingCode = requiredText(j, "countryCallingCode");
    read.nationalNumber = requiredText(j, "nationalNumber");
    read.extensionDigits = optionalText(j, "extensionDigits");
    read.regionCode = optionalText(j, "regionCode");
    auto notation = phoneNumberNotationFromRawValue(requiredText(j, "notation"));
    // The next line dereferences notation and so relies on wrongType not returning.
    if (!notation) wrongType("notation", "a phone number notation");
    read.notation = *notation;
    read.isMatchable = requiredBool(j, "isMatchable");
    v = std::move(read);
}

PhoneNumberNormalizer::PhoneNumberNormalizer(PhoneRegion defaultRegion) : region_(std::move(defaultRegion)) {}

PhoneNumberNormalizer PhoneNumberNormalizer::forRegionCode(std::string_view regionCode) {
    return PhoneNumberNormalizer(PhoneRegion::region(regionCode).value_or(PhoneRegion::austria()));
}

// Works through the text one code point at a time, with decodeAt moving `at` on. The Arabic-Indic
// three, U+0663, becomes "3". Separators and letters pass through, as judging them is left to
// normalize.
std::string PhoneNumberNormalizer::asciiDigits(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t start = at;
        UChar32 c = icu::decodeAt(text, at);
        if (c < 0x80) {
            result += char(c);
        } else if (c == 0xFF0B) {
            // Decimal is the narrow numeric type: superscript and circled digits are numeric
            // without being decimal, and stay as they are.
            result += '+';
        } else if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_DECIMAL && u_charDigitValue(c) >= 0) {
            result += char('0' + u_charDigitValue(c));
        } else {
            // Copies the source bytes instead of encoding the character again, so text that needs
            // no change keeps its exact bytes.
            result.append(text.substr(start, at - start));
        }
    }
    return result;
}

// Expects digits without "+" or international prefix. "43664" gives "43"; "4231234" gives "423",
// because "42" is no listed code. A leading 0 begins no calling code.
std::optional<std::string> PhoneNumberNormalizer::callingCode(std::string_view digits) {
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    if (digits.front() == '1' || digits.front() == '7') return std::string(digits.substr(0, 1));
    if (digits.size() >= 2) {
        for (std::string_view code : kTwoDigitCallingCodes)
            if (digits.substr(0, 2) == code) return std::string(code);
    }
    // Four digits are needed so that at least one is left for the national number. The shorter
    // codes have no such check here; readInternationally refuses an empty rest.
    if (digits.size() >= 4) return std::string(digits.substr(0, 3));
    return std::nullopt;
}

// The first match of
//   (?i)^(.*?\d.*?)\s*(?:;\s*ext\s*=|extension|ext\.?|x|#|,|;|\s[-\u2013\u2014]\s)\s*(.*)$
// found in one pass, without backtracking: the regular-expression engines of the standard
// library recurse per character and fail on long texts.
std::optional<PhoneNumberNormalizer::ExtensionSplit> PhoneNumberNormalizer::splitExtension(std::string_view source) {
    // Every separator begins with one of these bytes (0xE2 leads the en and em dash).
    if (source.find_first_of(";#,xXeE-\xE2") == std::string_view::npos) return std::nullopt;
    // Decoded to code points, so that the positions below count characters and the dashes can be
    // compared as single values.
    std::u32string s;
    s.reserve(source.size());
    for (std::size_t at = 0; at < source.size();) s.push_back(char32_t(icu::decodeAt(source, at)));
    const std::size_t n = s.size();

    // "$" also matches before one line terminator that ends the text.
    std::size_t end = n;
    // `end` becomes the place where "$" matches, and a closing carriage return with line feed
    // counts as one terminator.
    if (end > 0 && isLineTerminator(s[end - 1])) {
        --end;
        if (s[end] == U'\n' && end > 0 && s[end - 1] == U'\r') --end;
    }
    std::size_t firstTerminator = n;
    std::size_t lastTerminator = n; // n: none before the end
    for (std::size_t i = 0; i < n; ++i) {
        if (!isLineTerminator(s[i])) continue;
        if (firstTerminator == n) firstTerminator = i;
        if (i < end) lastTerminator = i;
    }
    // Only ASCII digits count here, which is why normalize folds other scripts with asciiDigits
    // first. A digit after the first line terminator is out of reach for group 1.
    std::size_t firstDigit = 0;
    while (firstDigit < firstTerminator && !isDigit(s[firstDigit])) ++firstDigit;
    if (firstDigit >= firstTerminator) return std::nullopt;

    // spaceEnd[i]: the first position at or after i that is no pattern white space.
    std::vector<std::uint32_t> spaceEnd(n + 1);
    // The extra entry at n lets a lookup at the very end of the text stay in bounds. Filled from
    // the back, a space takes over its right neighbour's value: "1  x" gives 0, 3, 3, 3, 4.
    spaceEnd[n] = std::uint32_t(n);
    for (std::size_t i = n; i-- > 0;) spaceEnd[i] = isPatternSpace(s[i]) ? spaceEnd[i + 1] : std::uint32_t(i);

    // Gives the position after the word, or nothing when the text differs or ends too early.
    auto literal = [&](std::size_t at, std::string_view word) -> std::optional<std::size_t> {
        if (at + word.size() > n) return std::nullopt;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (!matchesLetter(s[at + i], word[i])) return std::nullopt;
        return at + word.size();
    };
    auto symbol = [&](std::size_t at, char32_t c) -> std::optional<std::size_t> {
        if (at < n && s[at] == c) return at + 1;
        return std::nullopt;
    };
    // The separator alternatives in pattern order; each gives where it ends.
    auto alternative = [&](int which, std::size_t at) -> std::optional<std::size_t> {
        // The order decides what is left as rest. With ";" before ";ext=", the text ";ext=12"
        // would leave "ext=12", and with "ext" before "extension" the rest would begin with
        // "ension".
        switch (which) {
        case 0: {
            auto after = symbol(at, U';');
            if (!after) return std::nullopt;
            auto ext = literal(spaceEnd[*after], "ext");
            if (!ext) return std::nullopt;
            return symbol(spaceEnd[*ext], U'=');
        }
        case 1:
            return literal(at, "extension");
        case 2: {
            auto ext = literal(at, "ext");
            if (!ext) return std::nullopt;
            if (auto dot = symbol(*ext, U'.')) return dot;
            return ext;
        }
        case 3:
            return literal(at, "x");
        case 4:
            return symbol(at, U'#');
        case 5:
            return symbol(at, U',');
        case 6:
            return symbol(at, U';');
        default: {
            // The dash needs white space on both sides, so "664-12" stays one number while "664 -
            // 12" is split.
            if (at + 3 > n || !isPatternSpace(s[at]) || !isPatternSpace(s[at + 2])) return std::nullopt;
            char32_t dash = s[at + 1];
            if (dash != U'-' && dash != 0x2013 && dash != 0x2014) return std::nullopt;
            return at + 3;
        }
        }
    };
    // The rest runs to the end of the text and "." stops at line terminators, so a split holds
    // only when no terminator lies between the start of the rest and `end`.
    auto restIsOneLine = [&](std::size_t from) { return lastTerminator == n || lastTerminator < from; };

    // Group 1 ends at e: the shortest prefix with a digit that no line terminator interrupts.
    for (std::size_t e = firstDigit + 1; e <= firstTerminator; ++e) {
        std::size_t q = spaceEnd[e];
        // The greedy white space gives back at most one character, to the spaced dash.
        for (std::size_t k : {q, q - 1}) {
            // Without white space after e, q equals e and q - 1 falls below it, so there is no
            // space to give back. q is at least 1, so the subtraction cannot wrap.
            if (k < e || k > q) continue;
            // A space stands at q - 1, and only the spaced dash can begin with one. In "0664 123 -
            // 5" the prefix "0664 123" ends at 8, q is 9, and the dash alternative matches from 8,
            // leaving "5".
            for (int which = (k == q ? 0 : 7); which <= 7; ++which) {
                auto after = alternative(which, k);
                if (!after) continue;
                std::size_t restStart = spaceEnd[*after];
                if (!restIsOneLine(restStart)) continue;
                // Skipping white space can carry restStart past `end`: in "12 x" with a closing
                // line feed it is 5 while `end` is 4. The maximum turns that into an empty rest.
                return ExtensionSplit{utf8(s, 0, e), utf8(s, restStart, std::max(restStart, end))};
            }
        }
    }
    return std::nullopt;
}

// Traced for Austria: "tel:+43 (0)664 1234567 ext. 12" loses its scheme, splits into "+43 (0)664
// 1234567" and "12", and becomes the digits 4306641234567. The international reading takes off 43
// and then the 0, which leaves 6641234567 with extension 12.
std::optional<NormalizedPhoneNumber> PhoneNumberNormalizer::normalize(std::string_view input) const {
    std::string value = text::trimmed(asciiDigits(input));
    for (std::string_view scheme : kSchemes) {
        if (value.size() < scheme.size()) continue;
        bool matches = true;
        for (std::size_t i = 0; i < scheme.size() && matches; ++i) {
            char c = value[i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            matches = c == scheme[i];
        }
        if (matches) {
            value = text::trimmedSpacesAndTabs(std::string_view(value).substr(scheme.size()));
            break;
        }
    }

    std::string main = value;
    std::optional<std::string> extension;
    if (auto split = splitExtension(value)) {
        // The main part is taken even when the rest holds no digit, so "0664 123456 x" still reads
        // as a number, just without an extension.
        main = std::move(split->main);
        std::string digits;
        for (char c : split->rest)
            if (c >= '0' && c <= '9') digits += c;
        if (!digits.empty()) extension = std::move(digits);
    }

    bool international = false;
    std::string digits;
    for (std::size_t at = 0; at < main.size();) {
        UChar32 c = icu::decodeAt(main, at);
        if (c >= '0' && c <= '9') {
            digits += char(c);
        } else if (c == '+') {
            // A plus is valid once and only before the first digit. Separators may come before it,
            // so "(+43)" passes while "0+43" and "++43" give nothing.
            if (international || !digits.empty()) return std::nullopt;
            international = true;
        } else if (!isSeparator(char32_t(c))) {
            return std::nullopt;
        }
    }
    if (digits.empty()) return std::nullopt;

    std::optional<NormalizedPhoneNumber> result;
    if (international) {
        result = readInternationally(digits, extension);
    } else {
        std::vector<std::string> prefixes = region_.internationalPrefixes;
        // Makes "00" work for a region that does not list it. It comes last, so the region's own
        // prefixes go first, and a second "00" does no harm because the loop stops at the first
        // match.
        prefixes.push_back("00");
        bool prefixed = false;
        for (const std::string& prefix : prefixes) {
            if (digits.rfind(prefix, 0) != 0) continue;
            prefixed = true;
            // At least four digits must follow the prefix. "0043664" leaves five and is read as
            // +43664; "00123" leaves three and is read nationally with its zeros.
            if (digits.size() > prefix.size() + 3)
                result = readInternationally(digits.substr(prefix.size()), extension);
            else
                result = readNationally(digits, extension);
            break;
        }
        if (!prefixed) result = readNationally(digits, extension);
    }
    // E.164 allows fifteen digits for calling code and national number together. The extension
    // does not count.
    if (result && result->countryCallingCode.size() + result->nationalNumber.size() > 15) return std::nullopt;
    return result;
}

std::optional<NormalizedPhoneNumber>
PhoneNumberNormalizer::readInternationally(const std::string& digits,
                                           const std::optional<std::string>& extension) const {
    auto code = callingCode(digits);
    if (!code) return std::nullopt;
    std::string national = digits.substr(code->size());
    auto region = PhoneRegion::regionForCallingCode(*code);
    // Takes off a trunk prefix written after the calling code, as in "+43 0664 1234567", but only
    // if what remains still reaches the region's shortest length. Russia's row turns this off, so
    // "+7 800 1234567" keeps its leading 8.
    if (region && region->dropsTrunkAfterCountryCode && region->trunkPrefix &&
        national.rfind(*region->trunkPrefix, 0) == 0 &&
        national.size() - region->trunkPrefix->size() >= std::size_t(region->minimumNationalLength)) {
        national.erase(0, region->trunkPrefix->size());
    }
    if (national.empty()) return std::nullopt;
    NormalizedPhoneNumber number;
    number.countryCallingCode = *code;
    number.nationalNumber = std::move(national);
    number.extensionDigits = extension;
    // A calling code outside the table still gives a number; it just carries no region code.
    if (region) number.regionCode = region->code;
    number.notation = PhoneNumberNotation::international;
    number.isMatchable = number.nationalNumber.size() >= minimumMatchableLength;
    return number;
}

std::optional<NormalizedPhoneNumber>
PhoneNumberNormalizer::readNationally(const std::string& digits, const std::optional<std::string>& extension) const {
    NormalizedPhoneNumber number;
    number.countryCallingCode = region_.callingCode;
    number.regionCode = region_.code;
    number.extensionDigits = extension;
    const auto& trunk = region_.trunkPrefix;
    if (trunk && digits.rfind(*trunk, 0) == 0) {
        std::string rest = digits.substr(trunk->size());
        // A shorter rest means the leading digits were no trunk prefix. For Austria "01234" gives
        // 1234 with the prefix taken off, while "0123" would leave three digits and falls through
        // to be kept whole.
        if (rest.size() >= std::size_t(region_.minimumNationalLength) || rest.size() >= minimumMatchableLength) {
            auto carrier = std::size_t(region_.carrierCodeLength);
            // The carrier code is recognised by length alone. In Brazil "01511987654321" leaves 13
            // digits after the 0, which is 11 + 2, so "15" goes and 11987654321 stays. A rest of
            // 10 or 11 digits has no carrier code and is kept.
            if (carrier > 0 && (rest.size() == std::size_t(region_.maximumNationalLength) + carrier ||
                                rest.size() == std::size_t(region_.minimumNationalLength) + carrier))
                rest.erase(0, carrier);
            number.nationalNumber = std::move(rest);
            number.notation = PhoneNumberNotation::nationalWithTrunkPrefix;
            number.isMatchable = number.nationalNumber.size() >= minimumMatchableLength;
            return number;
        }
    }
    number.nationalNumber = digits;
    number.notation = PhoneNumberNotation::nationalWithoutTrunkPrefix;
    // As six digits are the least that can match, the second condition concerns exactly six:
    // "116117" is not matchable, "216117" is.
    number.isMatchable = digits.size() >= minimumMatchableLength && !(digits.size() <= 6 && digits.front() == '1');
    return number;
}

// Numbers are compared by key, so for Austria "0664 1234567" equals "+43 664 1234567". Unreadable
// or unmatchable input equals nothing, not even itself.
bool PhoneNumberNormalizer::isSameNumber(std::string_view a, std::string_view b) const {
    auto first = normalize(a);
    auto second = normalize(b);
    if (!first || !second) return false;
    auto firstKey = first->matchKey();
    auto secondKey = second->matchKey();
    return firstKey && secondKey && *firstKey == *secondKey;
}

} // namespace daziru::contacts
