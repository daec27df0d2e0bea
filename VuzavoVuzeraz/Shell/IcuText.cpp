/*
 * Carries a locale across by its BCP 47 tag and a text by its UTF-16 units.
 */
#include "VuzavoVuzeraz/Shell/IcuText.h"

namespace vuzavo::icu_text {

icu::Locale locale(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    return U_SUCCESS(status) ? result : icu::Locale::getEnglish();
}

QString toQString(const icu::UnicodeString& text) {
    // The buffer need not be null-terminated, so the length goes along.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace vuzavo::icu_text
