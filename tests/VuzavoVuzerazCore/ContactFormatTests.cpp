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
