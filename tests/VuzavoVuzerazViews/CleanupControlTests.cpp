/*
 * Builds the selection mark, size bar, section header, failure list and trash notice directly and
 * checks what their accessors report, such as symbols, opacities, sizes and row texts, rather than
 * painted pixels. Several tests walk a local table of cases, then reuse one widget to check that a
 * later change of state is followed. The list tests first fix the widget's width, since the
 * shortened title depends on it, and then read the rows back by index. Expected texts are the
 * English ones.
 */
#include "QtApp.h"
#include "VuzavoVuzeraz/Cleanup/Cleaner.h"
#include "VuzavoVuzeraz/Cleanup/Views/FailureList.h"
#include "VuzavoVuzeraz/Cleanup/Views/SectionHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QLocale>

#include <gtest/gtest.h>
#include <iterator>
#include <set>

using namespace vuzavo;

TEST(SelectionMark, ShowsTheTriState) {
    struct Case {
        SelectionState state;
        bool disc;
        const char* symbol;
    };
    for (const Case c : {Case{SelectionState::none, false, ""}, Case{SelectionState::some, true, "minus"},
                         Case{SelectionState::all, true, "checkmark"}}) {
        SelectionMark mark(c.state, true, 18);
        EXPECT_EQ(mark.showsDisc(), c.disc);
        EXPECT_EQ(mark.symbol(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(mark.size(), QSize(18, 18));
    }
    // Switching states on one mark follows the field.
    SelectionMark mark(SelectionState::none, true, 20);
    // Goes from some to all without passing through none, then back to none, so a symbol or disc
    // left over from the earlier state would show up here.
    mark.setState(SelectionState::some);
    mark.setState(SelectionState::all);
    EXPECT_EQ(mark.symbol(), QStringLiteral("checkmark"));
    mark.setState(SelectionState::none);
    EXPECT_FALSE(mark.showsDisc());
}

TEST(SelectionMark, DisabledIsFainterInEveryState) {
    for (SelectionState state : {SelectionState::none, SelectionState::some, SelectionState::all}) {
        SelectionMark mark(state, false, 15);
        EXPECT_DOUBLE_EQ(mark.ringOpacity(), 0.12);
        EXPECT_DOUBLE_EQ(mark.markOpacity(), 0.6);
        // Enabling the existing mark, instead of building a second one, shows that both opacities
        // follow the current flag and not the one given at construction.
        mark.setMarkEnabled(true);
        EXPECT_DOUBLE_EQ(mark.ringOpacity(), 0.28);
        EXPECT_DOUBLE_EQ(mark.markOpacity(), 1.0);
    }
}

TEST(SizeBar, FillWidthHasAThreePointMinimum) {
    struct Case {
        double fraction;
        double width;
        double fill;
    };
    // The minimum applies to positive fractions only: 0.0001 of 300 is 0.03 and becomes 3, while 0
    // and -0.5 give 0. It also wins over the bar's own width, as 0.5 of 2 is 1 and still becomes
    // 3.
    for (const Case c : {Case{0, 300, 0}, Case{-0.5, 300, 0}, Case{0.0001, 300, 3}, Case{0.5, 300, 150},
                         Case{1, 300, 300}, Case{0.5, 2, 3}}) {
        EXPECT_DOUBLE_EQ(SizeBar::fillWidth(c.fraction, c.width), c.fill) << c.fraction << " of " << c.width;
    }
    SizeBar bar(0.5);
    EXPECT_EQ(bar.sizeHint().height(), 3);
}

TEST(SizeBar, GlintSweepsWhileShimmeringAndRestartsFromTheLeadingSide) {
    QWidget host;
    // The host owns the bar as its Qt parent and deletes it when the test ends, so there is no
    // delete here.
    auto* bar = new SizeBar(0.4, false, &host);
    bar->setGeometry(0, 0, 300, 3);
    host.show();
    EXPECT_FALSE(bar->sweep());
    bar->setShimmering(true);
    EXPECT_TRUE(bar->sweep());
    // The glint starts 70 to the left of the bar's edge. The exact comparison relies on reading
    // the position right after the start, with no event loop run in between.
    EXPECT_DOUBLE_EQ(bar->glintX(300), -70);
    bar->setShimmering(false);
    EXPECT_FALSE(bar->sweep());
    bar->setShimmering(true);
    EXPECT_TRUE(bar->sweep());
    // The second start must give -70 again; a sweep that resumed where it stopped could report
    // another position.
    EXPECT_DOUBLE_EQ(bar->glintX(300), -70);
}

TEST(SectionHeader, NamesEachSectionAndShowsOnlyRealTotals) {
    struct Case {
        const char* section;
        const char* symbol;
    };
    for (const Case c : {Case{"system", "gearshape.2.fill"}, Case{"developer", "hammer.fill"}, Case{"ai", "brain"},
                         Case{"mailTrash", "trash.fill"}, Case{"downloads", "arrow.down.circle.fill"}}) {
        EXPECT_EQ(SectionHeader::symbolFor(QString::fromLatin1(c.section)), QString::fromLatin1(c.symbol));
        // The live catalogue scans no mail folder on Linux: that section holds the Trash alone.
        const QString expected = QString::fromLatin1(c.section) == QLatin1String("mailTrash")
                                     ? QStringLiteral("section.trash")
                                     : QStringLiteral("section.") + QString::fromLatin1(c.section);
        EXPECT_EQ(SectionHeader::titleKeyFor(QString::fromLatin1(c.section)), expected);
    }
    // The size text depends on the locale, so it is fixed before the headers are built. The
    // default is process-wide and stays set after this test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SectionHeader empty(QStringLiteral("ai"), 0);
    EXPECT_TRUE(empty.bytesText().isEmpty());
    SectionHeader full(QStringLiteral("ai"), 1'234'567);
    // Units are decimal: 1,234,567 bytes is 1.234567 MB, shown with one decimal.
    EXPECT_EQ(full.bytesText(), QStringLiteral("1.2 MB"));
}

TEST(FailureList, RowsKeepTheirOrderAndTheReasonIsNeverCut) {
    std::vector<FailureList::Failure> failures{
        {QStringLiteral("logs|b"), QStringLiteral("logs"), QStringLiteral("zeta.log"), QStringLiteral("missing")},
        {QStringLiteral("caches|a"), QStringLiteral("caches"),
         QStringLiteral("com.example.a-very-long-cache-folder-name-that-goes-on-and-on-and-on-forever.cache"),
         QStringLiteral("permission")},
    };
    FailureList one({failures[0]});
    // The height is 30 plus 37 for each row: 67 for one failure here, 104 for the two below.
    EXPECT_EQ(one.height(), 30 + 1 + 36);

    FailureList list(failures);
    // At a width of 300 the long file name has to be shortened, while the reason on the same row
    // must still come out whole.
    list.resize(300, list.height());
    EXPECT_EQ(list.height(), 30 + 2 * 37);
    // The logs row was given before the caches row, so sorting by id, category or title would
    // break this equality.
    EXPECT_EQ(list.failures(), failures);
    const auto first = list.rowText(0);
    EXPECT_EQ(first.title, QStringLiteral("zeta.log"));
    EXPECT_EQ(first.category, QStringLiteral("Logs"));
    EXPECT_EQ(first.reason, QStringLiteral("Already gone"));
    const auto second = list.rowText(1);
    EXPECT_EQ(second.reason, QStringLiteral("No permission"));
    // U+2026 is the ellipsis. Together with the two checks that follow, it shows that both the
    // start of the name and its extension survive.
    EXPECT_TRUE(second.title.contains(QChar(0x2026))) << second.title.toStdString();
    EXPECT_TRUE(second.title.startsWith(QStringLiteral("com.")));
    EXPECT_TRUE(second.title.endsWith(QStringLiteral(".cache"))); // cut in the middle

    // A Trash without a free name says so and what would help.
    const std::string_view full = rawValue(CleanFailure::trashFull);
    // The length is passed along because a string_view need not end in a null character.
    FailureList trash({{QStringLiteral("caches|c"), QStringLiteral("caches"), QStringLiteral("c"),
                        QString::fromLatin1(full.data(), qsizetype(full.size()))}});
    trash.resize(300, trash.height());
    EXPECT_EQ(trash.rowText(0).reason, QStringLiteral("Trash full: empty it first"));
}

// A failed removal says why in the words of the sheet, and rows of one program's caches read
// apart by their subtitles.
TEST(FailureList, EachReasonIsSaidAndRowsOfOneTitleAreToldApart) {
    struct Case {
        CleanFailure failure;
        const char* subtitle;
        const char* reason;
    };
    const Case cases[] = {
        {CleanFailure::diskFull, "Cache", "The disk is full"},
        {CleanFailure::noTrash, "Code Cache", "No Trash on this drive"},
        {CleanFailure::readOnly, "GPUCache", "The drive is read-only"},
        {CleanFailure::permission, "", "No permission"},
    };
    std::vector<FailureList::Failure> failures;
    for (const Case& c : cases) {
        const std::string_view raw = rawValue(c.failure);
        // Category and title are the same in each row, which leaves the subtitle as the only thing
        // that can tell the rows apart by text.
        failures.push_back({QStringLiteral("caches|") + QString::fromLatin1(c.subtitle), QStringLiteral("caches"),
                            QStringLiteral("Code"), QString::fromLatin1(raw.data(), qsizetype(raw.size())),
                            QString::fromLatin1(c.subtitle)});
    }
    FailureList list(failures);
    list.resize(380, list.height());
    std::set<QString> lines;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto row = list.rowText(i);
        EXPECT_EQ(row.title, QStringLiteral("Code"));
        EXPECT_EQ(row.reason, QString::fromLatin1(cases[i].reason));
        const QString subtitle = QString::fromLatin1(cases[i].subtitle);
        // A subtitle goes before the category with a middle dot, as in "GPUCache · User Caches";
        // without one the category stands alone.
        EXPECT_EQ(row.category, subtitle.isEmpty() ? QStringLiteral("User Caches")
                                                   : subtitle + QStringLiteral(" \u00b7 User Caches"));
        lines.insert(row.title + QLatin1Char('|') + row.category);
    }
    // The set drops duplicates, so its size equals the number of cases only if no two rows read
    // alike.
    EXPECT_EQ(lines.size(), std::size(cases));
}

TEST(TrashNotice, ShrinksBeforeItTruncates) {
    TrashNotice notice;
    EXPECT_GT(notice.sizeHint().width(), 100);
    // A layout can narrow a widget down to its minimum hint, so the notice has room to shrink only
    // while that hint is below the preferred width.
    EXPECT_LT(notice.minimumSizeHint().width(), notice.sizeHint().width());
}
