#pragma once

#include <QLocale>
#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

// Between Qt's and ICU's forms of a locale and a text, for the formatters that ICU serves.
namespace vuzavo::icu_text {

// ICU's locale for a Qt locale; English when ICU does not know it.
icu::Locale locale(const QLocale& locale);
QString toQString(const icu::UnicodeString& text);

} // namespace vuzavo::icu_text
