/*
 * Brings contact texts into a form in which they can be trimmed, checked, compared, hashed and
 * counted. Equality, hashing and ordering rest on the same composed form, so a change to
 * composed() reaches all three. Pure ASCII text skips ICU in most of these functions, because it
 * is already composed and needs no decoding. Other text is checked as UTF-8 before it is composed,
 * and text that fails the check is compared by its raw bytes.
 */
#include "DaziruContacts/CanonicalText.h"

#include "DaziruContacts/IcuText.h"

#include <functional>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

namespace daziru::contacts::text {

namespace {

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isTrimmed(UChar32 c, bool newlines) {
    if (c == ' ' || c == '\t') return true;
    if (newlines && (c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029))
        return true;
    return c > 0x7F && u_charType(c) == U_SPACE_SEPARATOR;
}

// Walks whole code points inwards from both ends. The second loop stops at start, so a text made
// only of trimmed characters gives an empty string.
std::string trimmedBy(std::string_view text, bool newlines) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        UChar32 c = icu::decodeAt(text, next);
        if (!isTrimmed(c, newlines)) break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = icu::previousStart(text, end);
        std::size_t probe = begin;
        UChar32 c = icu::decodeAt(text, probe);
        if (!isTrimmed(c, newlines)) break;
        end = begin;
    }
    return std::string(text.substr(start, end - start));
}

// The instance is looked up on the first call and kept. ICU owns it, so it must not be deleted.
const ::icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    static const ::icu::Normalizer2* instance = ::icu::Normalizer2::getNFCInstance(status);
    return *instance;
}

} // namespace

std::string trimmed(std::string_view text) { return trimmedBy(text, true); }
std::string trimmedSpacesAndTabs(std::string_view text) { return trimmedBy(text, false); }
bool isBlank(std::string_view text) { return trimmed(text).empty(); }

bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The first byte fixes the length. Continuation bytes, C0, C1 and anything above F4 get 0
        // and are refused, as is a sequence cut off by the end. E2 82 AC has length 3, 82 lies
        // within 80 to BF and AC is a continuation byte, so it passes.
        std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        unsigned char low = 0x80, high = 0xBF;
        if (c == 0xE0)
            low = 0xA0; // overlong
        else if (c == 0xED)
            high = 0x9F; // surrogates
        else if (c == 0xF0)
            low = 0x90; // overlong
        else if (c == 0xF4)
            high = 0x8F; // past U+10FFFF
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string composed(std::string_view text) {
    if (isAscii(text) || !isUtf8(text)) return std::string(text);
    ::icu::UnicodeString source = icu::fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    // The quick check can also answer "maybe", so only a clear yes skips the normalization.
    if (nfc().quickCheck(source, status) == UNORM_YES && U_SUCCESS(status)) return icu::toUtf8(source);
    // ICU functions do nothing when handed a failed status, so it is cleared before the next call.
    status = U_ZERO_ERROR;
    ::icu::UnicodeString result = nfc().normalize(source, status);
    return U_SUCCESS(status) ? icu::toUtf8(result) : icu::toUtf8(source);
}

bool same(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different ASCII texts are never equivalent, but an ASCII and a non-ASCII text can be:
    // U+212A composes to "K".
    if (isAscii(a) && isAscii(b)) return false;
    return composed(a) == composed(b);
}

std::size_t hash(std::string_view text) {
    if (isAscii(text)) return std::hash<std::string_view>{}(text);
    // The standard gives a string and a string_view of equal content the same hash, so U+212A,
    // hashed here, matches "K", hashed on the ASCII path.
    return std::hash<std::string>{}(composed(text));
}

int compare(std::string_view a, std::string_view b) {
    // UTF-8 byte order is scalar-value order.
    if (isAscii(a) && isAscii(b)) return a.compare(b);
    return composed(a).compare(composed(b));
}

std::string asciiUppercased(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return result;
}

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string result(text);
        for (char& c : result)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return result;
    }
    ::icu::UnicodeString value = icu::fromUtf8(text);
    // The root locale turns "I" into "i" even where the user's language, such as Turkish, has
    // another rule.
    value.toLower(::icu::Locale::getRoot());
    return icu::toUtf8(value);
}

std::size_t characterCount(std::string_view text) {
    if (isAscii(text)) {
        // Only a carriage return followed by a line feed joins two ASCII characters.
        std::size_t count = text.size();
        // "a\r\nb" has 4 bytes and one pair, which gives 3. Writing the bound as i + 1 keeps an
        // empty text from wrapping below zero.
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n') --count;
        return count;
    }
    UErrorCode status = U_ZERO_ERROR;
    // An iterator holds its position and text, so each thread keeps its own. Without one, code
    // points are counted instead.
    thread_local std::unique_ptr<::icu::BreakIterator> breaks(
        ::icu::BreakIterator::createCharacterInstance(::icu::Locale::getRoot(), status));
    if (!breaks) return icu::fromUtf8(text).countChar32();
    ::icu::UnicodeString value = icu::fromUtf8(text);
    // The iterator refers to value rather than copying it, so value must stay unchanged until the
    // loop ends.
    breaks->setText(value);
    std::size_t count = 0;
    for (int32_t at = breaks->next(); at != ::icu::BreakIterator::DONE; at = breaks->next()) ++count;
    return count;
}

} // namespace daziru::contacts::text
