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

const ::icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    static const ::icu::Normalizer2* instance = ::icu::Normalizer2::getNFCInstance(status);
    return *instance;
}

} // namespace

std::string trimmed(std::string_view text) { return trimmedBy(text, true); }
std::string trimmedSpacesAndTabs(std::string_view text) { return trimmedBy(text, false); }
bool isBlank(std::string_view text) { return trimmed(text).empty(); }

std::string composed(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    ::icu::UnicodeString source = icu::fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    if (nfc().quickCheck(source, status) == UNORM_YES && U_SUCCESS(status)) return icu::toUtf8(source);
    status = U_ZERO_ERROR;
    ::icu::UnicodeString result = nfc().normalize(source, status);
    return U_SUCCESS(status) ? icu::toUtf8(result) : icu::toUtf8(source);
}

bool same(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return composed(a) == composed(b);
}

std::size_t hash(std::string_view text) {
    if (isAscii(text)) return std::hash<std::string_view>{}(text);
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
    value.toLower(::icu::Locale::getRoot());
    return icu::toUtf8(value);
}

std::size_t characterCount(std::string_view text) {
    if (isAscii(text)) {
        // Only a carriage return followed by a line feed joins two ASCII characters.
        std::size_t count = text.size();
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n') --count;
        return count;
    }
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<::icu::BreakIterator> breaks(
        ::icu::BreakIterator::createCharacterInstance(::icu::Locale::getRoot(), status));
    if (!breaks) return icu::fromUtf8(text).countChar32();
    ::icu::UnicodeString value = icu::fromUtf8(text);
    breaks->setText(value);
    std::size_t count = 0;
    for (int32_t at = breaks->next(); at != ::icu::BreakIterator::DONE; at = breaks->next()) ++count;
    return count;
}

} // namespace daziru::contacts::text
