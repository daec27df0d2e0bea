// The Applications screen in the window at each size a person uses it (1180 x 740, 900 x 600,
// 800 x 560 and twice the density) over a Linux home with hundreds of packaged applications, long
// and right-to-left names and long package versions: the list rows, the selection bar, the
// leftovers header and the detail read whole and lie clear of each other. Pictures under
// review/apps-sizes/.
#include "AppRig.h"
#include "ScreenReview.h"
#include "ShownText.h"
#include "VuzavoVuzeraz/Applications/AppFormat.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/ApplicationsView.h"
#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"
#include "VuzavoVuzeraz/Applications/Views/AppsCollection.h"
#include "VuzavoVuzeraz/Applications/Views/AppsSidePanel.h"
#include "VuzavoVuzeraz/Applications/Views/AppsToolbar.h"
#include "VuzavoVuzeraz/Applications/Views/BatchBar.h"
#include "VuzavoVuzeraz/Applications/Views/CircleButton.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansList.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::uninstall::InstalledApp;

namespace {

const std::string kLongName = "Visual Studio Code - Insiders Edition for Linux Desktops";
const std::string kLongVersion = "1:2.42.10+dfsg-1~deb12u1+really2.44.0-ubuntu0.22.04.1";

struct Package {
    const char* package;
    std::string name;
    std::string version;
    int sizeKB;
    bool required = false;
};

// Packages with menu entries as a lived-in Linux machine has them, the heaviest with long, Chinese,
// Japanese, Korean, Arabic, Hebrew and Thai names and long versions, each program last run 11 minutes
// ago and leaving settings, cache and data in the home; two hundred small tools after them; and
// sandboxes of applications that are gone.
void furnish(rig::App& app) {
    auto write = [&](const std::string& relative, const std::string& content) {
        app.file(relative, 0);
        std::ofstream(app.folder / relative, std::ios::trunc) << content;
    };
    std::vector<Package> packages = {
        {"code-insiders", kLongName, "1.90.0-1717531825", 990'000},
        {"evolution", "Evolution", kLongVersion, 980'000},
        {"libreoffice-writer", "LibreOffice Writer", "4:7.4.7-1+deb12u4", 970'000},
        {"gimp", "GNU Image Manipulation Program", "2.10.34-1+deb12u2", 960'000},
        {"wechat", "微信", "1:3.9.10.19-1", 950'000},
        {"gnome-text-editor-ja", "テキストエディター", "43.2-1", 940'000},
        {"kakaotalk", "카카오톡", "0.9.7-2", 930'000},
        {"arabic-editor", "محرر النصوص", "3.0.1-1", 920'000},
        {"hebrew-editor", "עורך טקסט", "3.0.1-1", 910'000},
        {"thai-dictionary", "พจนานุกรมไทย ฉบับสมบูรณ์", "2.1-1", 905'000},
        {"gnome-control-center", "Settings", "1:43.6-2~deb12u1", 900'000, true},
    };
    for (int i = 0; i < 200; ++i)
        packages.push_back({"tool", "Tool " + std::to_string(1000 + i), "0.1-1", 100 + i});
    std::string status;
    const std::string system = ".daziru-fixture/system/";
    const std::time_t then = ::time(nullptr) - 11 * 60;
    const timespec times[2] = {{then, 0}, {then, 0}};
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const Package& one = packages[i];
        const std::string id = one.package == std::string("tool") ? "tool" + std::to_string(i) : one.package;
        status += "Package: " + id + "\nStatus: install ok installed\nPriority: " +
                  (one.required ? "required\nEssential: yes" : "optional") +
                  "\nInstalled-Size: " + std::to_string(one.sizeKB) + "\nArchitecture: amd64\nVersion: " +
                  one.version + "\n\n";
        write(system + "var/lib/dpkg/info/" + id + ".list", "/usr/share/applications/" + id + ".desktop\n");
        const std::string program = ".local/progs/" + id;
        write(program, "#!/bin/sh\n");
        std::filesystem::permissions(app.folder / program, std::filesystem::perms::owner_all);
        ::utimensat(AT_FDCWD, (app.folder / program).c_str(), times, 0);
        write(system + "usr/share/applications/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + one.name + "\nExec=" + (app.folder / program).string() +
                  " %U\n");
    }
    write(system + "var/lib/dpkg/status", status);
    // The heaviest programs leave their settings, cache and data in the home, as programs in use do.
    for (std::size_t i = 0; i < 10; ++i) {
        const std::string id = packages[i].package;
        write(".config/" + id + "/settings.ini", std::string(3'000, 's'));
        write(".cache/" + id + "/cache.db", std::string(20'000, 'c'));
        write(".local/share/" + id + "/history.db", std::string(9'000, 'd'));
    }
    write(".var/app/org.gnome.Gone/config/settings.ini", std::string(4'000, 's'));
    write(".var/app/com.example.LongGoneEditorWithAVeryLongApplicationIdentifier/cache/c", std::string(9'000, 'c'));
}

class AppsScreenSizes : public ::testing::TestWithParam<vuzavo::testing::ReviewSize> {
protected:
    // The window at the size, on the Applications screen with the catalogue read, heaviest first.
    ApplicationsView& open(rig::App& app) {
        const vuzavo::testing::ReviewSize size = GetParam();
        furnish(app);
        MainView& view = app.showView();
        view.resize(size.width, size.height);
        EXPECT_EQ(view.size(), QSize(size.width, size.height));
        app.navigation.show(AppModule::applications);
        AppsModel& model = app.models.apps();
        model.loadIfNeeded(false);
        EXPECT_TRUE(app.runUntil([&] { return !model.isLoading() && model.apps().size() > 200; }, 120));
        model.setSort(AppSort::size);
        auto* screen = view.findChild<ApplicationsView*>();
        EXPECT_NE(screen, nullptr);
        view_ = &view;
        return *screen;
    }
    QStringList faults(rig::App& app, const QString& name) {
        vuzavo::testing::settleScreens(app.scheduler, *view_);
        // A name longer than a row's room is shortened, and so may a package's version beside the
        // badges be: each keeps a readable least.
        auto meant = [&](const QString& text) {
            return std::ranges::any_of(app.models.apps().apps(), [&](const InstalledApp& one) {
                return text == QString::fromStdString(one.name) ||
                       (one.version && text == QString::fromStdString(*one.version));
            });
        };
        return vuzavo::testing::reviewFaults(*view_, GetParam(), QStringLiteral("apps-sizes"), name, meant);
    }
    // The three heaviest chosen for the uninstall and the confirmation asked for.
    void requestUninstall(rig::App& app, ApplicationsView& screen) {
        AppsModel& model = app.models.apps();
        model.setList(true);
        for (std::size_t i = 0; i < 3; ++i) model.toggleChecked(model.visibleApps()[i]);
        ASSERT_EQ(model.checked().size(), 3u);
        model.request(AppsOperation::uninstall, model.checkedApps());
        EXPECT_TRUE(app.runUntil([&] { return screen.confirmSheet() != nullptr && !model.isPreparing(); }, 60));
        vuzavo::testing::settleScreens(app.scheduler, *view_);
    }
    // What the confirmation shows, `how` it was opened.
    void checkUninstall(rig::App& app, ApplicationsView& screen, const QString& how) {
        SCOPED_TRACE(how.toStdString());
        const QSize size(GetParam().width, GetParam().height);
        AppsConfirmSheet* sheet = screen.confirmSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->toolWarnings().size(), 3u);
        QVBoxLayout* content = sheet->contentLayout();
        QWidget* body = content->parentWidget();
        auto* scroll = qobject_cast<QScrollArea*>(body->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        // No band: the part that scrolls is as tall as what it holds, and so is the plan's box.
        EXPECT_LE(body->height(), content->heightForWidth(body->width()) + 1);
        auto* box = sheet->findChild<SheetBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_LE(box->height(), box->sizeHint().height() + 1);
        auto* list = qobject_cast<QScrollArea*>(box->column()->itemAt(0)->widget());
        ASSERT_NE(list, nullptr);
        // The total row follows the list; what installers remove is told apart under it.
        QWidget* total = box->column()->itemAt(1)->widget();
        EXPECT_EQ(total->height(), 46);
        const QRect shown = scroll->viewport()->rect();
        auto inView = [&](QWidget* part) { return QRect(part->mapTo(scroll->viewport(), QPoint()), part->size()); };
        auto* rows = dynamic_cast<sheetrows::PlanRows*>(list->widget());
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->headRects().size(), 3u);
        ASSERT_EQ(rows->height(), 3 * (39 + 4 * 24)) << "each application with its bundle, settings, cache and data";
        if (size.width() >= 900 && GetParam().scale == 1) {
            // Every application's head (its name and size) in view, and the total under them.
            for (const QRectF& head : rows->headRects()) {
                const QRect at(rows->mapTo(list->viewport(), head.toAlignedRect().topLeft()), head.toAlignedRect().size());
                EXPECT_TRUE(list->viewport()->rect().contains(at)) << at.y() << " in the list's " << list->viewport()->height();
                const QRect seen(rows->mapTo(scroll->viewport(), head.toAlignedRect().topLeft()), at.size());
                EXPECT_TRUE(shown.contains(seen)) << seen.y() << " in " << shown.height();
            }
            EXPECT_TRUE(shown.contains(inView(total))) << inView(total).y() << " in " << shown.height();
        }
        // Rows of the list out of view: its cue says so at the edge they lie beyond.
        QScrollBar* rowsBar = list->verticalScrollBar();
        if (rowsBar->maximum() > 0) {
            auto* cue = list->findChild<StripCue*>();
            ASSERT_NE(cue, nullptr) << "rows out of view with no cue";
            EXPECT_EQ(cue->edges(), (StripCue::Edges{false, true}));
            rowsBar->setValue(rowsBar->maximum());
            EXPECT_EQ(cue->edges(), (StripCue::Edges{true, false}));
            rowsBar->setValue(0);
        }
        // Whatever lies below the part shown is reached: the bar shows and scrolls to it.
        QWidget* last = sheet->toolWarnings().back();
        if (!shown.contains(inView(last))) {
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "the notes lie below with no bar";
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            EXPECT_TRUE(shown.contains(inView(last))) << inView(last).y() << "+" << last->height() << " in " << shown.height();
            scroll->verticalScrollBar()->setValue(0);
            QCoreApplication::processEvents();
        }
        for (const QString& fault : faults(app, QStringLiteral("uninstall-") + how)) ADD_FAILURE() << fault.toStdString();
    }
    MainView* view_ = nullptr;
};

QString squeezed(QString text) { return text.remove(QLatin1Char(' ')); }

// Whether `drawn` holds `text`, a right-to-left text in either order of its characters (as a
// line joins the runs it reads).
bool holds(const QString& drawn, const QString& text) {
    QString backwards = squeezed(text);
    std::reverse(backwards.begin(), backwards.end());
    return squeezed(drawn).contains(squeezed(text)) || squeezed(drawn).contains(backwards);
}

bool readable(const QString& shown, const std::string& whole) {
    return shown == QString::fromStdString(whole) || paint::readableLength(shown) >= paint::leastShown;
}

} // namespace

// List rows: the name reads whole (the long one keeps a readable least), the badges, the version,
// the last use and the size never lie over each other or reach past the row, and no drawn text is
// clipped by the box it was drawn in.
TEST_P(AppsScreenSizes, ListRowsReadWholeAndNothingLiesOverAnother) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "applications"}}, true, rig::HomeLayout::linuxPlaces);
    ApplicationsView& screen = open(app);
    AppsModel& model = app.models.apps();
    model.setList(true);
    vuzavo::testing::settleScreens(app.scheduler, *view_);
    AppsCollection& list = *screen.collection();
    ASSERT_EQ(list.shows(), AppsCollection::Shows::apps);
    const QRectF viewport = list.viewport()->rect();
    std::size_t seen = 0;
    for (std::size_t i = 0; i < list.visible().size() && list.itemRect(i).bottom() <= viewport.bottom(); ++i) {
        const InstalledApp& shown = list.visible()[i];
        SCOPED_TRACE(shown.name);
        ++seen;
        const QRectF row = list.itemRect(i);
        const AppsCollection::RowParts parts = list.rowParts(i);
        EXPECT_TRUE(readable(parts.name, shown.name)) << parts.name.toStdString();
        // A name its lines cannot hold whole is said whole by the row's tooltip.
        EXPECT_EQ(list.toolTipAt(row.center()), parts.nameCut ? QString::fromStdString(shown.name) : QString());
        if (shown.version) {
            EXPECT_TRUE(readable(parts.version, *shown.version)) << parts.version.toStdString();
        }
        EXPECT_EQ(parts.size, AppFormat::size(shown.sizeOnDisk));
        const std::vector<QRectF> boxes = {parts.nameRect, parts.badgesRect, parts.versionRect, parts.usedRect,
                                           parts.sizeRect};
        for (std::size_t a = 0; a < boxes.size(); ++a) {
            if (boxes[a].isEmpty()) continue;
            EXPECT_GE(boxes[a].left(), row.left()) << a;
            EXPECT_LE(boxes[a].right(), row.right()) << a;
            for (std::size_t b = a + 1; b < boxes.size(); ++b)
                EXPECT_FALSE(!boxes[b].isEmpty() && boxes[a].intersects(boxes[b])) << a << " lies over " << b;
        }
    }
    ASSERT_GE(seen, 6u);
    // As drawn: each name whole, on a second line where one is too short, or the long one with a
    // readable least; a text on two lines reads on from one to the next.
    const QStringList lines = vuzavo::testing::drawnLines(*list.viewport());
    const QString drawn = lines.join(QString());
    for (std::size_t i = 0; i < seen; ++i) {
        const std::string& name = list.visible()[i].name;
        const QString shown = list.rowParts(i).name;
        EXPECT_TRUE(readable(shown, name));
        EXPECT_TRUE(holds(drawn, shown))
            << name << " is not drawn as " << shown.toStdString() << " in " << lines.join(QStringLiteral(" | ")).toStdString();
    }
    for (const QString& fault : faults(app, QStringLiteral("list"))) ADD_FAILURE() << fault.toStdString();
}

// Three apps chosen: the bar's clear button is what lies under the pointer at its centre, and a
// click there clears the choice; the uninstall button, the icons and the total keep clear of it.
TEST_P(AppsScreenSizes, TheSelectionBarKeepsItsClearButtonFree) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "applications"}}, true, rig::HomeLayout::linuxPlaces);
    ApplicationsView& screen = open(app);
    AppsModel& model = app.models.apps();
    model.setList(true);
    for (std::size_t i = 0; i < 3; ++i) model.toggleChecked(model.visibleApps()[i]);
    ASSERT_EQ(model.checked().size(), 3u);
    for (const QString& fault : faults(app, QStringLiteral("selection"))) ADD_FAILURE() << fault.toStdString();
    BatchBar& bar = *screen.batchBar();
    ASSERT_TRUE(bar.isVisible());
    const QRect clear = bar.clearButton()->geometry();
    const QRect uninstall = bar.uninstallButton()->geometry();
    EXPECT_TRUE(bar.rect().contains(uninstall)) << "the uninstall button reaches past the bar";
    EXPECT_FALSE(clear.intersects(uninstall));
    const int icons = bar.iconCount();
    const double iconsRight = icons > 0 ? 16 + 30 + (icons - 1) * 20 : 0;
    EXPECT_LE(iconsRight, clear.left());
    EXPECT_EQ(bar.childAt(clear.center()), bar.clearButton());
    // The bar floats over the list: its ground hides the rows under it, behind the total and the
    // clear button too (drawn on nothing, no pixel inside its rounded ends lets anything through).
    const double ratio = bar.devicePixelRatioF();
    QImage alone((QSizeF(bar.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    alone.setDevicePixelRatio(ratio);
    alone.fill(Qt::transparent);
    bar.render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    int through = 0;
    const int ends = int(std::ceil(24 * ratio)), edge = int(std::ceil(2 * ratio));
    for (int y = edge; y < alone.height() - edge; ++y)
        for (int x = ends; x < alone.width() - ends; ++x) through += qAlpha(alone.pixel(x, y)) < 255;
    EXPECT_EQ(through, 0) << "pixels of the bar let what lies under it through";
    vuzavo::testing::click(bar.clearButton(), bar.clearButton()->rect().center());
    app.scheduler.settle();
    EXPECT_TRUE(model.checked().empty());
}

// Three packages to uninstall, each with the package manager's note and its settings, cache and
// data, opened at the size, and opened in the default window then shrunk to it (a test each:
// together they took twice as long as any other test here): the rows, the total and the notes pack
// without empty bands; at 900 x 600 and larger all three applications and the total are in view;
// rows of the list out of view are said by its cue, and notes below the part shown are reached by
// scrolling, and the bar beside them says so.
TEST_P(AppsScreenSizes, TheUninstallConfirmationOfThreePackagesOpenedAtTheSizePacksItsRowsAndNotes) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "applications"}}, true, rig::HomeLayout::linuxPlaces);
    ApplicationsView& screen = open(app);
    requestUninstall(app, screen);
    checkUninstall(app, screen, QStringLiteral("opened"));
}

TEST_P(AppsScreenSizes, TheUninstallConfirmationOfThreePackagesOpenedLargerPacksItsRowsAndNotesOnceShrunk) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "applications"}}, true, rig::HomeLayout::linuxPlaces);
    ApplicationsView& screen = open(app);
    view_->resize(1180, 740);
    requestUninstall(app, screen);
    view_->resize(GetParam().width, GetParam().height);
    vuzavo::testing::settleScreens(app.scheduler, *view_);
    checkUninstall(app, screen, QStringLiteral("shrunk"));
}

// A package's detail: its name, its package and its full version read whole, on more lines where
// one is too short, and the header's tooltip says all three.
TEST_P(AppsScreenSizes, TheDetailShowsNamePackageAndVersionWhole) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "applications"}}, true, rig::HomeLayout::linuxPlaces);
    ApplicationsView& screen = open(app);
    AppsModel& model = app.models.apps();
    for (const std::string& name : {std::string("Evolution"), kLongName, std::string("محرر النصوص")}) {
        SCOPED_TRACE(name);
        const auto found = std::ranges::find_if(model.apps(), [&](const InstalledApp& one) { return one.name == name; });
        ASSERT_NE(found, model.apps().end());
        model.focus(*found);
        ASSERT_TRUE(app.runUntil([&] { return !model.isBusy() && model.leftovers().count(found->url) > 0; }, 60));
        vuzavo::testing::settleScreens(app.scheduler, *view_);
        auto* detail = qobject_cast<AppDetail*>(screen.sidePanel()->content());
        ASSERT_NE(detail, nullptr);
        // A text on more lines reads on from one to the next: joined without the breaks' blanks.
        const QStringList lines = vuzavo::testing::drawnLines(*detail);
        const QString drawn = lines.join(QString());
        const QString version = QString::fromStdString(*found->packageVersion);
        for (const std::string& whole : {found->name, *found->bundleIdentifier, *found->packageVersion})
            EXPECT_TRUE(holds(drawn, QString::fromStdString(whole)))
                << whole << " in " << lines.join(QStringLiteral(" | ")).toStdString();
        const QStringList said = vuzavo::testing::shownTexts(*detail);
        EXPECT_TRUE(std::ranges::any_of(said, [&](const QString& one) {
            return one.contains(QString::fromStdString(found->name)) && one.contains(version);
        }));
        for (const QString& fault : faults(app, QStringLiteral("detail-") + QString::fromStdString(*found->bundleIdentifier)))
            ADD_FAILURE() << fault.toStdString();
        model.closeDetail();
    }
}

// Leftovers: a window made narrower wraps the header's chips onto two lines and the list moves
// down below them, as when it opens at that size.
TEST_P(AppsScreenSizes, TheLeftoversHeaderTakesTheHeightOfItsChipsAfterAResize) {
    if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "applications"}}, true, rig::HomeLayout::linuxPlaces);
    ApplicationsView& screen = open(app);
    AppsModel& model = app.models.apps();
    model.show(AppsMode::orphans);
    ASSERT_TRUE(app.runUntil([&] { return model.orphans().has_value() && !model.isSearchingOrphans(); }, 60));
    for (const QSize size : {QSize(1180, 740), QSize(900, 600), QSize(GetParam().width, GetParam().height)}) {
        view_->resize(size);
        vuzavo::testing::settleScreens(app.scheduler, *view_);
        AppsToolbar& toolbar = *screen.toolbar();
        SCOPED_TRACE(size.width());
        EXPECT_GE(toolbar.height(), toolbar.sizeHint().height());
        for (Chip* chip : {toolbar.appsChip(), toolbar.orphansChip()}) {
            const QRect at(chip->mapTo(&screen, QPoint(0, 0)), chip->size());
            EXPECT_LE(at.bottom(), screen.orphansList()->geometry().top()) << chip->title().toStdString();
        }
    }
    for (const QString& fault : faults(app, QStringLiteral("leftovers"))) ADD_FAILURE() << fault.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Default, AppsScreenSizes, ::testing::Values(vuzavo::testing::ReviewSize{1180, 740}),
                         vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Small, AppsScreenSizes,
                         ::testing::Values(vuzavo::testing::ReviewSize{900, 600}, vuzavo::testing::ReviewSize{800, 560}),
                         vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Doubled, AppsScreenSizes, ::testing::Values(vuzavo::testing::ReviewSize{800, 560, 2}),
                         vuzavo::testing::reviewSizeLabel);
