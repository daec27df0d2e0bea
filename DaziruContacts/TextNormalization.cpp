/*
 * Turns the free text of cards into keys and tests for finding equal entries. Names and addresses
 * go through fold, which evens out case, marks, width and umlaut spellings, and splitKeeping then
 * cuts the result into runs of wanted characters. E-mail and URL keys skip fold and are only
 * trimmed, lower-cased and stripped of parts that do not tell entries apart. The functions keep no
 * state between calls apart from two ICU normalizers, each fetched on first use.
 */
#include "DaziruContacts/TextNormalization.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/IcuText.h"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

namespace daziru::contacts {

namespace {

bool isAscii(std::string_view text) {
    // The cast is needed because char may be signed, and bytes from 0x80 up would then compare as
    // negative. Empty text counts as ASCII.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Replaces from left to right and does not scan the result again: "ae" to "a" turns "aaee" into
// "aae", not "aa". The searched text must not be empty, or the scan would never advance.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (text.find(from) == std::string::npos) return;
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
        result.append(text, at, found - at);
        result += to;
    }
    result.append(text, at, std::string::npos);
    text = std::move(result);
}

const ::icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this instance, so it must not be deleted. The static is set once, on the first
    // call.
    static const ::icu::Normalizer2* instance = ::icu::Normalizer2::getNFDInstance(status);
    return *instance;
}

const ::icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    static const ::icu::Normalizer2* instance = ::icu::Normalizer2::getNFCInstance(status);
    return *instance;
}

// Full-width forms to their usual forms; no other compatibility mapping.
UChar32 narrowed(UChar32 c) {
    // The full-width block mirrors ASCII at a fixed distance: U+FF21 gives 0xFF21 - 0xFF01 + 0x21
    // = 0x41, the letter "A". The signs in the switch do not follow that distance and are mapped
    // singly.
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFF01 + 0x21;
    if (c == 0x3000) return ' ';
    switch (c) {
    case 0xFFE0:
        return 0x00A2;
    case 0xFFE1:
        return 0x00A3;
    case 0xFFE2:
        return 0x00AC;
    case 0xFFE3:
        return 0x00AF;
    case 0xFFE4:
        return 0x00A6;
    case 0xFFE5:
        return 0x00A5;
    case 0xFFE6:
        return 0x20A9;
    default:
        return c;
    }
}

// Drops nonspacing marks after canonical decomposition; optionally also folds case and width.
::icu::UnicodeString withoutMarks(const ::icu::UnicodeString& source, bool caseAndWidth) {
    // Decomposition splits "é" into "e" and a combining accent, the accent is dropped, and
    // composing again rejoins what remains, such as Korean syllables. If either normalization
    // fails, the text from the step before is used.
    UErrorCode status = U_ZERO_ERROR;
    ::icu::UnicodeString decomposed = nfd().normalize(source, status);
    if (U_FAILURE(status)) decomposed = source;
    ::icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        // Characters outside the basic plane take two UTF-16 units, so the index moves by one or
        // two.
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        kept.append(caseAndWidth ? narrowed(c) : c);
    }
    if (caseAndWidth) kept.foldCase(U_FOLD_CASE_DEFAULT);
    // ICU calls do nothing when handed a status that already holds a failure, so a failed
    // decomposition must not carry over.
    status = U_ZERO_ERROR;
    ::icu::UnicodeString result = nfc().normalize(kept, status);
    return U_SUCCESS(status) ? result : kept;
}

bool isAlphanumeric(UChar32 c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Marks count as part of a word, because withoutMarks drops only the nonspacing ones; a
    // spacing vowel sign would otherwise split its word in two.
    auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isWhiteSpace(UChar32 c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(c);
}

// Collects runs of characters that keep accepts, copied as their original bytes. Separators at the
// ends or in a row add no empty pieces.
template <typename Keep>
std::vector<std::string> splitKeeping(std::string_view text, Keep keep) {
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t start = at;
        UChar32 c = icu::decodeAt(text, at);
        if (keep(c)) {
            current.append(text.substr(start, at - start));
        } else if (!current.empty()) {
            pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next run
            // starts.
            current.clear();
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) result += separator;
        result += pieces[i];
    }
    return result;
}

std::string alphanumericsOnly(std::string_view text) { return joined(splitKeeping(text, isAlphanumeric), ""); }

// Brings spellings of the German street ending together: "Hauptstr. 5" becomes "hauptstr. 5", then
// "hauptstrasse 5", then "hauptstrasse5". The replacements must come before alphanumericsOnly,
// which would remove the dot that marks the abbreviation.
std::string foldedStreet(std::string_view street) {
    std::string folded = ContactTextNormalizer::fold(street);
    replaceAll(folded, "str.", "strasse");
    replaceAll(folded, "strase", "strasse");
    return alphanumericsOnly(folded);
}

std::string foldedField(std::string_view field) { return alphanumericsOnly(ContactTextNormalizer::fold(field)); }

// An initial (one user-perceived character) matches every token it begins.
bool tokensMatch(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    if (longer.compare(0, shorter.size(), shorter) != 0) return false;
    // "m" matches "maria", but "ma" does not, so short names are not taken for longer ones.
    return text::characterCount(shorter) == 1;
}

// The pool is a copy because each match is used up: "anna anna" is not contained in "anna maria".
// Each token takes the first match in pool order, with no going back.
bool tokensAreContainedIn(const std::vector<std::string>& tokens, std::vector<std::string> pool) {
    for (const std::string& token : tokens) {
        auto found =
            std::find_if(pool.begin(), pool.end(), [&](const std::string& other) { return tokensMatch(token, other); });
        if (found == pool.end()) return false;
        pool.erase(found);
    }
    return true;
}

} // namespace

std::string ContactTextNormalizer::fold(std::string_view source) {
    std::string result;
    // Plain ASCII has no marks or wide forms, so it skips the ICU conversion and gets only lower
    // case.
    if (isAscii(source)) {
        result.assign(source);
        for (char& c : result)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    } else {
        std::string lowered = text::lowercased(source);
        replaceAll(lowered, "\xC3\x9F", "ss");
        result = icu::toUtf8(withoutMarks(icu::fromUtf8(lowered), true));
    }
    // "Müller" has already become "muller" here, and "mueller" now becomes the same. Other words
    // are shortened too, such as "samuel" to "samul", which does no harm as long as both sides are
    // folded.
    replaceAll(result, "ae", "a");
    replaceAll(result, "oe", "o");
    replaceAll(result, "ue", "u");
    return result;
}

std::string ContactTextNormalizer::plainKey(std::string_view text) {
    return joined(splitKeeping(fold(text), [](UChar32 c) { return !isWhiteSpace(c); }), " ");
}

std::vector<std::string> ContactTextNormalizer::nameTokens(std::string_view text) {
    return splitKeeping(fold(text), isAlphanumeric);
}

std::optional<std::string> ContactTextNormalizer::nameKey(std::string_view text) {
    std::vector<std::string> tokens = nameTokens(text);
    if (tokens.empty()) return std::nullopt;
    // Sorting makes the word order irrelevant: "Huber, Anna" and "Anna Huber" both give "anna
    // huber".
    std::sort(tokens.begin(), tokens.end());
    return joined(tokens, " ");
}

bool ContactTextNormalizer::namesAreCompatible(std::string_view a, std::string_view b) {
    return tokensAreCompatible(nameTokens(a), nameTokens(b));
}

bool ContactTextNormalizer::tokensAreCompatible(const std::vector<std::string>& first,
                                                const std::vector<std::string>& second) {
    // A missing name contradicts nothing, so it is compatible with any other. Below, both
    // directions are tried because either name may be the longer one.
    if (first.empty() || second.empty()) return true;
    return tokensAreContainedIn(first, second) || tokensAreContainedIn(second, first);
}

bool ContactTextNormalizer::hasDiacritics(std::string_view source) {
    if (isAscii(source)) return false;
    ::icu::UnicodeString value = icu::fromUtf8(source);
    UErrorCode status = U_ZERO_ERROR;
    ::icu::UnicodeString composedSource = nfc().normalize(value, status);
    // Both sides are composed the same way, so they differ only if a mark was dropped. "ß" carries
    // no mark and needs the separate test below.
    if (withoutMarks(value, false) != composedSource) return true;
    return source.find("\xC3\x9F") != std::string_view::npos;
}

std::optional<std::string> ContactTextNormalizer::emailKey(std::string_view source) {
    std::string value = text::lowercased(text::trimmed(source));
    if (value.rfind("mailto:", 0) == 0) value.erase(0, 7);
    std::size_t at = value.find('@');
    // Exactly one "@" is accepted.
    if (at == std::string::npos || value.find('@', at + 1) != std::string::npos) return std::nullopt;
    std::string local = value.substr(0, at);
    std::string domain = value.substr(at + 1);
    if (local.empty() || domain.find('.') == std::string::npos) return std::nullopt;
    // Gmail ignores dots and "+" tags, and both domains lead to the same mailbox, so the local
    // part "max.m+news" becomes "maxm". For other domains dots and tags stay.
    if (domain == "gmail.com" || domain == "googlemail.com") {
        local = local.substr(0, local.find('+'));
        local.erase(std::remove(local.begin(), local.end(), '.'), local.end());
        domain = "gmail.com";
        // A tag alone names no mailbox; without this every such address would share one key.
        if (local.empty()) return std::nullopt;
    }
    return local + "@" + domain;
}

bool ContactTextNormalizer::looksLikeEmail(std::string_view source) {
    std::string value = text::trimmed(source);
    // emailKey does not check for inner white space, so it is refused here; white space at the
    // ends is already trimmed.
    for (std::size_t at = 0; at < value.size();)
        if (isWhiteSpace(icu::decodeAt(value, at))) return false;
    return emailKey(value).has_value();
}

std::string ContactTextNormalizer::addressKey(const PostalAddressValue& address) {
    return foldedStreet(address.street) + "|" + foldedField(address.postalCode) + "|" + foldedField(address.city);
}

std::string ContactTextNormalizer::fullAddressKey(const PostalAddressValue& address) {
    std::string key = foldedStreet(address.street);
    for (const std::string* field : {&address.subLocality, &address.city, &address.subAdministrativeArea,
                                     &address.state, &address.postalCode, &address.country, &address.isoCountryCode}) {
        // The separator keeps neighbouring fields from running together and cannot occur inside
        // one, as folding to letters and digits removes it. Empty fields keep their place.
        key += '|';
        key += foldedField(*field);
    }
    return key;
}

std::string ContactTextNormalizer::urlKey(std::string_view source) {
    std::string value = text::lowercased(text::trimmed(source));
    if (value.rfind("https://", 0) == 0) value.erase(0, 8);
    if (value.rfind("http://", 0) == 0) value.erase(0, 7);
    if (value.rfind("www.", 0) == 0) value.erase(0, 4);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

} // namespace daziru::contacts
