#include "VuzavoVuzeraz/Contacts/ContactFormat.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::contacts::ContactDate;

TEST(ContactFormat, DatesInTheLocalesLongFormWithAndWithoutYear) {
    const QLocale english(QStringLiteral("en_US")), german(QStringLiteral("de_DE"));
    struct Case {
        ContactDate date;
        const char* english;
        const char* german;
    } cases[] = {
        {{1990, 7, 1}, "July 1, 1990", "1. Juli 1990"},
        {{std::nullopt, 2, 29}, "February 29", "29. Februar"}, // formed in 2000, a leap year
        {{2024, 12, 31}, "December 31, 2024", "31. Dezember 2024"},
        // Components that make no calendar date.
        {{2001, 2, 29}, "", ""},
        {{std::nullopt, 2, 30}, "", ""},
        {{1990, 13, 1}, "", ""},
        {{1990, 7, 0}, "", ""},
        {{std::int64_t(1) << 40, 1, 1}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContactFormat::date(c.date, english).toStdString(), c.english);
        EXPECT_EQ(ContactFormat::date(c.date, german).toStdString(), c.german);
    }
}

// The long form without its weekday, and without the year where the date has none: what joins
// the year or the weekday goes with it, what ends the day or the month stays.
TEST(ContactFormat, DatesOfOtherLocalesLoseOnlyTheWeekdayAndTheYear) {
    struct Case {
        const char* locale;
        const char* withYear;
        const char* withoutYear;
    } cases[] = {
        {"en_GB", "1 July 1990", "1 July"},
        {"fr_FR", "1 juillet 1990", "1 juillet"},
        {"es_ES", "1 de julio de 1990", "1 de julio"},
        {"ja_JP", "1990年7月1日", "7月1日"},
        {"ko_KR", "1990년 7월 1일", "7월 1일"},
        {"hu_HU", "1990. július 1.", "július 1."},
        {"lt_LT", "1990 m. liepos 1 d.", "liepos 1 d."},
        {"ru_RU", "1 июля 1990 г.", "1 июля"},
        {"ar_EG", "١ يوليو ١٩٩٠", "١ يوليو"},
    };
    for (const Case& c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(ContactFormat::date({1990, 7, 1}, locale), QString::fromUtf8(c.withYear)) << c.locale;
        EXPECT_EQ(ContactFormat::date({std::nullopt, 7, 1}, locale), QString::fromUtf8(c.withoutYear)) << c.locale;
    }
}

// The text of the number; the order it is drawn in is the screens' tests' part.
TEST(ContactFormat, PhoneNumbersWithoutTheirUriPrefixAndIsolatedLeftToRight) {
    const std::pair<const char*, QString> cases[] = {
        {"tel:+43 664 1234567", "+43 664 1234567"},
        {"TEL: 0664-1234567", "0664-1234567"},
        {"+٩٦٦ ٥٠ ١٢٣ ٤٥٦٧", QString::fromUtf8("+٩٦٦ ٥٠ ١٢٣ ٤٥٦٧")},
        {"telephone 12", "telephone 12"},
        {"tel:", QString()},
    };
    for (const auto& [stored, number] : cases) {
        const QString shown = ContactFormat::phone(stored);
        QString visible;
        for (QChar c : shown)
            if (c.category() != QChar::Other_Format) visible += c;
        EXPECT_EQ(visible, number) << stored;
        if (number.isEmpty()) continue;
        EXPECT_EQ(shown.front(), QChar(0x2066)) << stored; // LEFT-TO-RIGHT ISOLATE
        EXPECT_EQ(shown.back(), QChar(0x2069)) << stored;  // POP DIRECTIONAL ISOLATE
    }
}
