/*
 * Joins names by ICU's list rules for the default locale, with a plain comma join as the way out
 * when ICU fails.
 */
#include "VuzavoVuzeraz/Shell/ListFormat.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QLocale>

#include <memory>

namespace vuzavo {

QString localizedList(const std::vector<std::string>& names) {
    std::vector<icu::UnicodeString> items;
    items.reserve(names.size());
    for (const std::string& name : names) items.push_back(icu::UnicodeString::fromUTF8(name));

    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(QLocale().bcp47Name().toStdString().c_str());
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(locale, status));
    icu::UnicodeString joined;
    if (formatter && U_SUCCESS(status)) {
        // The formatter reports through the same `status` as its creation, so the one check below
        // covers both steps.
        formatter->format(items.data(), std::int32_t(items.size()), joined, status);
    }
    // Starts again from `names`, so whatever a failed format left in `joined` is not used.
    if (!formatter || U_FAILURE(status)) {
        QStringList plain;
        for (const std::string& name : names) plain << QString::fromStdString(name);
        return plain.join(QStringLiteral(", "));
    }
    std::string utf8;
    joined.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

} // namespace vuzavo
