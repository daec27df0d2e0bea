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

TEST(ContactFormat, PhoneNumbersWithoutTheirUriPrefixAndLeftToRight) {
    const QString mark(QChar(0x200E));
    const std::pair<const char*, QString> cases[] = {
        {"tel:+43 664 1234567", mark + "+43 664 1234567" + mark},
        {"TEL: 0664-1234567", mark + "0664-1234567" + mark},
        {"+٩٦٦ ٥٠ ١٢٣ ٤٥٦٧", mark + QString::fromUtf8("+٩٦٦ ٥٠ ١٢٣ ٤٥٦٧") + mark},
        {"telephone 12", mark + "telephone 12" + mark},
        {"tel:", QString()},
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(ContactFormat::phone(stored), shown) << stored;
}
