#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/ShownName.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <QUrl>

#include <gtest/gtest.h>

using vuzavo::PathFormat;
using vuzavo::shownName;

TEST(PathFormat, ShortensOnlyPathsInsideTheHomeFolder) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"/Users/ana/notes.txt", "~/notes.txt"},
        {"/Users/ana/Library/Caches/com.example", "~/Library/Caches/com.example"},
        {"/Users/ana", "/Users/ana"}, // the home itself stays whole
        {"/Users/ana/", "~/"},
        {"/Users/anabel/notes.txt", "/Users/anabel/notes.txt"}, // a sibling with a longer name
        {"/Volumes/Backup/x", "/Volumes/Backup/x"},
        {"/Library/Caches", "/Library/Caches"},
    };
    for (const QString& home : {QStringLiteral("/Users/ana"), QStringLiteral("/Users/ana/")}) {
        for (const Case& c : cases) {
            EXPECT_EQ(PathFormat::shortPath(QString::fromUtf8(c.path), home).toStdString(), c.shown) << c.path;
        }
    }
}

TEST(PathFormat, UsesTheFixtureHomeAndDecodedURLPaths) {
    vuzavo::test::FixtureHome fixture;
    const QString home = QString::fromStdString(vuzavo::Sandbox::home());
    EXPECT_EQ(PathFormat::shortPath(home + QStringLiteral("/Library/Logs")), QStringLiteral("~/Library/Logs"));
    const QUrl url = QUrl::fromLocalFile(home + QStringLiteral("/Mail Downloads/r\u00e9sum\u00e9 50%.pdf"));
    EXPECT_EQ(PathFormat::shortPath(url), QStringLiteral("~/Mail Downloads/r\u00e9sum\u00e9 50%.pdf"));
    // The folder of what lies in the home is "~", as deeper folders start with it.
    EXPECT_EQ(PathFormat::shortFolder(home), QStringLiteral("~"));
    EXPECT_EQ(PathFormat::shortFolder(home + QStringLiteral("/Films")), QStringLiteral("~/Films"));
    EXPECT_EQ(PathFormat::shortFolder(QStringLiteral("/mnt/backup")), QStringLiteral("/mnt/backup"));
}

TEST(ShownName, ControlAndDirectionCharactersAndBytesThatAreNotTextAreWrittenOut) {
    struct Case {
        std::string name;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"firefox", "firefox"},
        {"evil\nsshd", "evil\\nsshd"},
        {"tab\there\r", "tab\\there\\r"},
        {"\x1b[31mred", "\\e[31mred"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"bell\x07\x7f", "bell\\x07\\x7F"},
        {"\xc2\x85next", "\\x85next"}, // a C1 control
        // Bytes that are not UTF-8 each show as themselves, not as one look-alike mark.
        {"helper\xff.service", "helper\\xFF.service"},
        {"a\xc3(b", "a\\xC3(b"},               // a lead byte without its continuation
        {"\xe2\x82", "\\xE2\\x82"},            // a sequence cut short at the end
        {"\xed\xa0\x80s", "\\xED\\xA0\\x80s"}, // a surrogate's encoding
        {"txt.\xe2\x80\xae"
         "exe",
         "txt.\\u{202E}exe"}, // a right-to-left override
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5",
         QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                           "e \xe6\x97\xa5")},
    };
    for (const Case& c : cases) EXPECT_EQ(shownName(c.name), c.shown) << c.name;
}
