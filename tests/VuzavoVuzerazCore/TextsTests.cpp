/*
 * Checks the bundled interface text table and the functions that read it. Lookups go through text,
 * which finds an entry by key and fills in its numbered placeholders, while substitute and
 * parseTextTable are also called directly on small inputs. Bad table lines are collected as
 * problems rather than thrown, so one run can report them all.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QLocale>

#include <gtest/gtest.h>

using vuzavo::text;

TEST(Texts, BundledTableParsesCleanlyAndCoversTheSharedKeys) {
    const auto& table = vuzavo::bundledTexts();
    EXPECT_TRUE(table.problems.isEmpty()) << table.problems.join(QLatin1Char('\n')).toStdString();
    for (const char* key : {"module.cleanup", "confirm.note", "confirm.cancel", "result.title", "result.permission",
                            "result.missing", "result.blocked", "result.other", "section.system", "section.ai",
                            "section.mailTrash", "category.caches", "category.installers"}) {
        EXPECT_TRUE(table.entries.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_EQ(text(QStringLiteral("module.cleanup")), QStringLiteral("Cleanup"));
}

TEST(Texts, UnknownKeyFallsBackToTheKeyAndIsLoggedOnce) {
    // The process remembers which keys it has logged, so a repeated run asks for a key of its own.
    static int run = 0;
    // The counter gives each repeat within one process a new key, such as no.such.key1 and then
    // no.such.key2.
    const QString key = QStringLiteral("no.such.key%1").arg(++run);
    daziru::platform::LogCapture capture;
    EXPECT_EQ(text(key), key);
    EXPECT_EQ(text(key), key);
    EXPECT_EQ(capture.linesStartingWith("ui: no text for key " + key.toStdString()).size(), 1u);
}

TEST(Texts, ArgumentsAreSubstitutedOnce) {
    EXPECT_EQ(text(QStringLiteral("subline.scanning"), {QStringLiteral("3"), QStringLiteral("21")}),
              QStringLiteral("3 of 21 categories measured"));
    // An argument that itself looks like a placeholder is not expanded again; a missing
    // argument leaves its placeholder visible.
    EXPECT_EQ(vuzavo::substitute(QStringLiteral("%1 and %2, %3"), {QStringLiteral("%2"), QStringLiteral("b")}),
              QStringLiteral("%2 and b, %3"));
}

TEST(Texts, TableFormatReportsBadLinesAndRepeatedKeys) {
    // Comment and blank lines are skipped. The three problems are the line without an equals sign,
    // the second a.b and the line with an empty key. The first a.b keeps its value, and c is split
    // at its first equals sign only.
    const auto table =
        vuzavo::parseTextTable("# comment\n\na.b = One\\nTwo\nbroken line\n a.b = again\n = empty\nc = x = y\n");
    EXPECT_EQ(table.entries.value(QStringLiteral("a.b")), QStringLiteral("One\nTwo"));
    EXPECT_EQ(table.entries.value(QStringLiteral("c")), QStringLiteral("x = y"));
    EXPECT_EQ(table.problems.size(), 3);
}

TEST(Texts, CountTextsUseTheSingularFormForOne) {
    // The default locale is shared by the whole process, and the comma in 12,345 depends on it, so
    // it is fixed here and put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(vuzavo::countText(QStringLiteral("items.count"), 1), QStringLiteral("1 item"));
    EXPECT_EQ(vuzavo::countText(QStringLiteral("items.count"), 0), QStringLiteral("0 items"));
    EXPECT_EQ(vuzavo::countText(QStringLiteral("items.count"), 12345), QStringLiteral("12,345 items"));
    QLocale::setDefault(QLocale::system());
}
