/*
 * Trims, splits, counts, cuts, folds and compares UTF-8 text by Unicode rules. Trimming and line
 * splitting decode to UTF-32 and test single code points, while counting, cutting, name cleaning
 * and label folding go through ICU's UTF-16 strings and visit grapheme clusters with
 * forEachCharacter. The lasting state is one transliterator, used under a mutex, and one collator;
 * both are built on first use and kept for the process.
 */
#include "DaziruDrives/DriveText.h"

#include "DaziruPlatform/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace daziru::drives::DriveText {

namespace {

// The tab is a control character in Unicode, not a space separator, so it has to be named. The
// category test also covers the no-break space U+00A0 and the ideographic space U+3000.
bool isSpaceOrTab(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

template <class Predicate>
std::string trimmed(std::string_view text, Predicate trim) {
    std::u32string wide = platform::decodeUtf8(text);
    std::size_t begin = 0;
    std::size_t end = wide.size();
    while (begin < end && trim(wide[begin])) ++begin;
    while (end > begin && trim(wide[end - 1])) --end;
    // For text made up only of trimmed characters, begin stops at end and the result is empty.
    return platform::encodeUtf8(std::u32string_view(wide).substr(begin, end - begin));
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Walks the grapheme clusters of the text; the callback gets each as a range of the UTF-16 text
// and returns false to stop.
template <class Visit>
void forEachCharacter(const icu::UnicodeString& text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps cluster boundaries the same whatever the user's language. A new
    // iterator per call means threads share none.
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without break data every code point counts as one character.
        for (int32_t at = 0; at < text.length();) {
            int32_t next = text.moveIndex32(at, 1);
            if (!visit(at, next)) return;
            at = next;
        }
        return;
    }
    breaks->setText(text);
    // Each cluster runs from the previous boundary to the next one. Empty text has no second
    // boundary, so the callback is not called at all.
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        if (!visit(start, end)) return;
}

} // namespace

std::string trimSpacesAndTabs(std::string_view text) { return trimmed(text, isSpaceOrTab); }

std::string trimWhitespaceAndNewlines(std::string_view text) {
    return trimmed(text, [](char32_t c) { return isSpaceOrTab(c) || isLineBreak(c); });
}

std::vector<std::string> splitLines(std::string_view text) {
    std::u32string wide = platform::decodeUtf8(text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Runs one step past the last code point so that a final piece without a break is stored too.
    // With "a\r\nb", index 1 stores "a", index 2 finds an empty piece and drops it, and index 4
    // stores "b".
    for (std::size_t at = 0; at <= wide.size(); ++at) {
        if (at == wide.size() || isLineBreak(wide[at])) {
            if (at > start) lines.push_back(platform::encodeUtf8(std::u32string_view(wide).substr(start, at - start)));
            start = at + 1;
        }
    }
    return lines;
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachCharacter(unicode(text), [&](int32_t, int32_t) {
        ++count;
        return true;
    });
    return count;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    icu::UnicodeString wide = unicode(text);
    // Starts at the full length, so text with no more than count characters comes back whole.
    int32_t cut = wide.length();
    std::size_t seen = 0;
    forEachCharacter(wide, [&](int32_t start, int32_t) {
        // Tested before counting, so the cut is the start of the first character too many: for
        // "abc" and count 2, the third visit sets cut to 2. Count 0 cuts at the first visit and
        // gives an empty string.
        if (seen == count) {
            cut = start;
            return false;
        }
        ++seen;
        return true;
    });
    return utf8(wide.tempSubString(0, cut));
}

std::string cleanedName(std::string_view text) {
    icu::UnicodeString wide = unicode(text);
    icu::UnicodeString out;
    forEachCharacter(wide, [&](int32_t start, int32_t end) {
        bool onlyControl = true;
        for (int32_t at = start; at < end; at = wide.moveIndex32(at, 1)) {
            int8_t type = u_charType(wide.char32At(at));
            // One visible code point keeps the whole cluster, so a joiner inside an emoji sequence
            // survives, while CR LF, a single cluster, becomes one space.
            if (type != U_CONTROL_CHAR && type != U_FORMAT_CHAR) onlyControl = false;
        }
        if (onlyControl) {
            out.append(UChar(u' '));
        } else {
            for (int32_t at = start; at < end; ++at) {
                UChar unit = wide.charAt(at);
                out.append(unit == u'/' || unit == u':' ? UChar(u'-') : unit);
            }
        }
        return true;
    });
    // Trimming comes last because control characters at the ends have only now become spaces:
    // "a/b\n" turns into "a-b " and then "a-b".
    return trimSpacesAndTabs(utf8(out));
}

std::string fat32Folded(std::string_view text) {
    // Decomposition, marks removed, full-width forms to their ASCII counterparts.
    static std::mutex lock;
    // Stays null when ICU cannot build the rule; folding is then skipped, and a composed accented
    // letter ends up as "_".
    static std::unique_ptr<icu::Transliterator> folding = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            "NFD; [:Nonspacing Mark:] Remove; Fullwidth-Halfwidth; NFC", UTRANS_FORWARD, status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    icu::UnicodeString wide = unicode(text);
    {
        std::lock_guard guard(lock);
        if (folding) folding->transliterate(wide);
    }
    wide.findAndReplace(icu::UnicodeString(u"ß"), icu::UnicodeString(u"SS"));
    wide.toUpper(icu::Locale("en_US"));
    static const std::u16string_view allowed = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ";
    icu::UnicodeString out;
    forEachCharacter(wide, [&](int32_t start, int32_t end) {
        UChar unit = wide.charAt(start);
        // A cluster longer than one UTF-16 unit gives a single "_", not one per unit.
        out.append(end - start == 1 && allowed.find(unit) != std::u16string_view::npos ? unit : UChar(u'_'));
        return true;
    });
    return utf8(out);
}

bool localizedStandardLess(std::string_view first, std::string_view second) {
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale("en_US"), status));
        if (U_FAILURE(status) || !made) return std::unique_ptr<icu::Collator>();
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        // Secondary strength ignores case but still tells accents apart. With numeric collation
        // "Disk 2" sorts before "Disk 10".
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    // Without a collator the order is plain byte order, which still suits a sort.
    if (!collator) return first < second;
    UErrorCode status = U_ZERO_ERROR;
    auto order = collator->compareUTF8(icu::StringPiece(first.data(), static_cast<int32_t>(first.size())),
                                       icu::StringPiece(second.data(), static_cast<int32_t>(second.size())), status);
    if (U_FAILURE(status)) return first < second;
    return order == UCOL_LESS;
}

} // namespace daziru::drives::DriveText
