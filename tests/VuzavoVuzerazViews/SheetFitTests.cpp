// Every module's sheets with the most they can hold, in the main view at the sizes the window is
// used at: the title and the buttons lie whole inside what the window shows, when the sheet opens
// at that size and when the window is made that size while it shows; whatever a list or a body
// cuts off says so by its cue, and a plan keeps the head of every group it shows a line of.
#include "AppRig.h"
#include "ScreenReview.h"
#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"
#include "VuzavoVuzeraz/Applications/Views/AppsResultSheet.h"
#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCompareSheet.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSheets.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensResultSheet.h"
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSheets.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSheets.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Testing/Views/ClutterThumbnailsTestAccess.h"

#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace vuzavo;
using namespace vuzavo::rig;
using daziru::clutter::RemovalRefusal;

namespace {

// The main view in a window of the given size, its menu bar taken off.
QSize viewIn(QSize window) {
    QMenuBar bar;
    bar.addMenu(QStringLiteral("Monitor"));
    return window - QSize(0, bar.sizeHint().height());
}

struct Size {
    const char* name;
    QSize view;
};

// The view as it stands, as review/sheets/<name>.png beside the test program, to be looked at.
void keepPicture(QWidget& view, const std::string& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/sheets");
    QDir().mkpath(folder);
    QString file = QString::fromStdString(name);
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    view.grab().save(folder + QLatin1Char('/') + file + QStringLiteral(".png"), "PNG");
}

std::vector<Size> sizes() {
    QMenuBar bar;
    bar.addMenu(QStringLiteral("Monitor"));
    const int menuBar = bar.sizeHint().height();
    return {{"1180x740", viewIn({1180, 740})},
            {"900x600", viewIn({900, 600})},
            {"800x560", viewIn({800, 560})},
            // As the window opens on a 1920 x 1080 screen at twice the density under a 32-point panel.
            {"full HD at 2x", MainWindow::openingGeometry(QRect(0, 32, 960, 508), menuBar).size() - QSize(0, menuBar)}};
}

std::string longPath(const std::string& folder, int i) {
    return "/home/user/" + folder + "/" + std::to_string(i) +
           " Quarterly report of the regional office with every appendix and scan (final, signed).pdf";
}

// Applications that their package manager removes, each with its settings, cache and data: the
// confirmation lists them with a note each about the package manager.
std::vector<AppsPlanEntry> packages(int count) {
    std::vector<AppsPlanEntry> entries;
    for (int i = 0; i < count; ++i) {
        AppsPlanEntry entry;
        entry.title = "Package " + std::to_string(i + 1) + " with a long descriptive title";
        entry.id = "/usr/share/applications/package-" + std::to_string(i) + ".desktop";
        daziru::uninstall::InstalledApp app;
        app.url = entry.id;
        app.name = entry.title;
        app.sizeOnDisk = 40'000'000;
        app.source = daziru::uninstall::AppSource::package;
        entry.plan.app = app;
        entry.plan.mode = daziru::uninstall::UninstallPlan::Mode::uninstall;
        for (const char* place : {".config/", ".cache/", ".local/share/"}) {
            daziru::uninstall::Leftover leftover;
            leftover.url = "/home/user/" + std::string(place) + "package-" + std::to_string(i);
            leftover.kind = daziru::uninstall::LeftoverKind::cache;
            leftover.sizeOnDisk = 3'000'000;
            entry.plan.leftovers.push_back(leftover);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

struct Maker {
    const char* name;
    std::function<ModuleSheet*(App&, QWidget* host)> make;
};

std::vector<Maker> makers() {
    return {
        {"Clutter confirmation of 22 items",
         [](App& app, QWidget* host) {
             std::vector<ClutterPlanSection> sections(3);
             sections[0].tab = ClutterTab::large;
             sections[1].tab = ClutterTab::duplicates;
             sections[2].tab = ClutterTab::downloads;
             for (int i = 0; i < 5; ++i) sections[0].items.push_back({longPath("Videos", i), 4'000'000'000});
             for (int i = 0; i < 10; ++i) sections[1].items.push_back({longPath("Documents/副本", i), 12'000'000});
             for (int i = 0; i < 7; ++i) sections[2].items.push_back({longPath("Downloads", i), 700'000'000});
             return new ClutterConfirmSheet(host, app.models.clutter(), sections);
         }},
        {"Clutter result with refusals and failures",
         [](App& app, QWidget* host) {
             ClutterResult result;
             result.freed = 21'000'000'000;
             result.trashed = 14;
             for (int i = 0; i < 8; ++i)
                 result.refused.push_back({longPath("Pictures", i), RemovalRefusal::photosLibrary});
             for (int i = 0; i < 8; ++i) result.failed.push_back(longPath("Music", i));
             return new ClutterResultSheet(host, app.models.clutter(), result);
         }},
        {"Clutter comparison of six photos",
         [](App& app, QWidget* host) {
             daziru::clutter::SimilarPhotoGroup group;
             for (int i = 0; i < 6; ++i) {
                 daziru::clutter::SimilarPhoto photo;
                 photo.url = "/home/user/Pictures/Holiday 2024/IMG_" + std::to_string(1000 + i) + ".jpg";
                 photo.pixelWidth = 4032;
                 photo.pixelHeight = 3024;
                 photo.fileSize = 3'000'000 + i;
                 photo.sharpness = 1.0 / (i + 1);
                 group.photos.push_back(photo);
                 if (i > 0) group.suggestedRemovals.push_back(photo.url);
             }
             group.best = group.photos.front().url;
             group.bestReasons = {daziru::clutter::BestShotReason::sharpest,
                                  daziru::clutter::BestShotReason::highestResolution};
             return new ClutterCompareSheet(host, app.models.clutter(), group);
         }},
        {"Cleanup confirmation of every category with running tools",
         [](App&, QWidget* host) {
             auto* panel = new ConfirmPanel(host);
             ConfirmPanel::Content content;
             for (int i = 0; i < 14; ++i) {
                 content.rows.push_back({"userCaches", "archivebox.fill", i % 3 == 0, 40 + i, 900'000'000});
                 content.total += 900'000'000;
             }
             content.permanentIDs = {"userCaches"};
             content.runningTools = {"Xcode", "Android Studio", "JetBrains Toolbox", "Visual Studio Code"};
             panel->setContent(content);
             return panel;
         }},
        {"Performance run of every maintenance task",
         [](App& app, QWidget* host) -> ModuleSheet* {
             PerformanceModel& model = app.models.performance();
             model.loadIfNeeded(false);
             EXPECT_TRUE(app.runUntil([&] { return !model.tasks().empty(); }, 120));
             model.selectAll(true);
             model.requestRun();
             EXPECT_TRUE(model.pendingRun());
             return new PerformanceSheet(host, model, PerformanceSheet::Kind::runConfirm);
         }},
        {"Applications result with every kind of leftover",
         [](App& app, QWidget* host) {
             AppsResult result;
             result.freed = 3'000'000'000;
             result.removedCount = 40;
             for (int i = 0; i < 6; ++i) {
                 result.needsAdmin.push_back(longPath("needs admin", i));
                 result.failed.push_back(longPath("failed", i));
                 result.refused.push_back("Application with a rather long name " + std::to_string(i));
             }
             return new AppsResultSheet(host, app.models.apps(), result);
         }},
        {"Applications confirmation of eight packages",
         [](App& app, QWidget* host) { return new AppsConfirmSheet(host, app.models.apps(), packages(8)); }},
        {"Protection confirmation deleting browser entries for good",
         [](App& app, QWidget* host) {
             ProtectionPending pending;
             pending.hasPermanent = pending.hasRows = true;
             pending.figures.entries = 64'000;
             for (int g = 0; g < 4; ++g) {
                 ProtectionPlanGroup group;
                 group.id = "browser/" + std::to_string(g);
                 group.title = QStringLiteral("Browser profile %1").arg(g);
                 group.symbol = "globe";
                 // Rows deleted inside the browser's database count entries, not bytes.
                 group.figures.entries = 16'000;
                 for (int l = 0; l < 4; ++l)
                     group.lines.push_back({std::to_string(l),
                                            "clock",
                                            QStringLiteral("History of every visit %1").arg(l),
                                            {},
                                            std::nullopt,
                                            4'000,
                                            false});
                 pending.groups.push_back(group);
             }
             return new ProtectionConfirmSheet(host, app.models.protection(), pending);
         }},
        {"Disk Lens result with kept folders",
         [](App& app, QWidget* host) {
             LensResult result;
             result.freed = 80'000'000'000;
             result.trashedCount = 3;
             // Every reason a move can fail for, each said on its row.
             const LensKeptReason reasons[] = {LensKeptReason::diskFull,  LensKeptReason::noTrash,
                                               LensKeptReason::readOnly,  LensKeptReason::permission,
                                               LensKeptReason::trashFull, LensKeptReason::failed};
             for (int i = 0; i < 12; ++i) result.kept.push_back({longPath("Projects", i), reasons[i % 6]});
             return new LensResultSheet(host, app.models.diskLens(), result);
         }},
        {"Protection result with refusals and failures",
         [](App& app, QWidget* host) {
             ProtectionResult result;
             result.freed = 900'000'000;
             result.groups = result.parts = 12;
             result.done = result.partsDone = 4;
             result.stepsDone = 9;
             result.firstFailure = QStringLiteral("Chromium history: the database is locked by another program");
             for (int i = 0; i < 6; ++i) {
                 result.refused.push_back(QStringLiteral("Browser %1").arg(i));
                 result.needsAdmin.push_back(QString::fromStdString(longPath("admin", i)));
                 result.failed.push_back(QString::fromStdString(longPath("failed", i)));
                 // Each with its reason beside it.
                 result.failures.push_back({result.failed.back(), i % 2 ? QStringLiteral("in use by another program")
                                                                        : QStringLiteral("damaged")});
             }
             return new ProtectionResultSheet(host, app.models.protection(), result);
         }},
    };
}

// The title and the buttons of `sheet` lie whole inside what `view` shows.
void expectWhole(MainView& view, ModuleSheet& sheet, const std::string& label) {
    QWidget* viewport = view.scroller()->viewport();
    const QRect seen(viewport->mapTo(&view, QPoint()), viewport->size());
    std::vector<QWidget*> parts;
    for (QAbstractButton* button : {sheet.cancelButton(), sheet.actionButton(), sheet.defaultButton()})
        if (button) parts.push_back(button);
    ASSERT_FALSE(parts.empty()) << label << ": a sheet without buttons";
    for (auto* header : sheet.findChildren<SheetHeader*>()) parts.push_back(header);
    for (auto* freed : sheet.findChildren<FreedLine*>()) parts.push_back(freed);
    for (QWidget* part : parts) {
        if (!part->isVisibleTo(&sheet)) continue;
        const QRect at(part->mapTo(&view, QPoint()), part->size());
        EXPECT_TRUE(seen.contains(at)) << label << ": " << part->metaObject()->className() << " at " << at.x() << ","
                                       << at.y() << " " << at.width() << "x" << at.height() << ", the window shows "
                                       << seen.width() << "x" << seen.height() << " at " << seen.x() << "," << seen.y();
        EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect())
            << label << ": " << part->metaObject()->className() << " is cut";
    }
    const QRect card(sheet.card()->mapTo(&view, QPoint()), sheet.card()->size());
    EXPECT_TRUE(seen.contains(card)) << label << ": the card at " << card.x() << "," << card.y() << " " << card.width()
                                     << "x" << card.height();
}

// The pixels of `band` (in the sheet's coordinates) that `cue` changes plainly: its chevron, and
// its fade where it lies over light. Rendered with the cue and without it.
int cuePixels(ModuleSheet& sheet, StripCue& cue, const QRect& band) {
    auto look = [&] {
        QImage image(sheet.size(), QImage::Format_RGB32);
        image.fill(QColor(4, 5, 15));
        sheet.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    cue.hide();
    const QImage plain = look();
    cue.show();
    const QImage cued = look();
    const QRect inside = band & plain.rect();
    int changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            changed += std::abs(qGray(cued.pixel(x, y)) - qGray(plain.pixel(x, y))) > 60 ? 1 : 0;
    return changed;
}

// The part between title and buttons that scrolls.
QScrollArea* bodyOf(ModuleSheet& sheet) {
    return sheet.card()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
}

// The plan rows of `sheet` and the list they scroll in; nulls for a sheet without a plan.
std::pair<sheetrows::PlanRows*, QScrollArea*> planOf(ModuleSheet& sheet) {
    for (QWidget* child : sheet.findChildren<QWidget*>())
        if (auto* rows = dynamic_cast<sheetrows::PlanRows*>(child))
            return {rows, qobject_cast<QScrollArea*>(rows->parentWidget()->parentWidget())};
    return {nullptr, nullptr};
}

// `maker`'s sheet, opened over the current screen in a view of `size`.
ModuleSheet* openAt(App& app, MainView& view, const Maker& maker, const Size& size) {
    view.resize(size.view);
    QCoreApplication::processEvents();
    ModuleSheet* sheet = maker.make(app, view.currentScreen());
    sheet->show();
    QCoreApplication::processEvents();
    return sheet;
}

// One maker's sheet per test, so that each runs in a process (and a CTest entry) of its own: the
// sheets at every size take long under the sanitizers.
class SheetFitOf : public ::testing::TestWithParam<int> {
protected:
    SheetFitOf()
        : app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}}), view(app.showView()), maker(makers()[GetParam()]) {
        vuzavo::testing::settleScreens(app.scheduler, view);
    }
    App app;
    MainView& view;
    const Maker maker;
};

// Every sheet's list holds more rows than it shows at some size, but the photos' comparison (a
// strip across, no list) and the maintenance run's (its tasks fit).
bool hidesRows(const std::string& name) {
    return name != "Clutter comparison of six photos" && name != "Performance run of every maintenance task";
}

// The maker's name in one word, each of its words capitalised.
std::string makerLabel(const ::testing::TestParamInfo<int>& info) {
    std::string label;
    bool start = true;
    for (const char c : std::string(makers()[info.param].name)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            start = true;
            continue;
        }
        label += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        start = false;
    }
    return label;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Each, SheetFitOf, ::testing::Range(0, static_cast<int>(makers().size())), makerLabel);

TEST_P(SheetFitOf, ShowsItsTitleAndButtonsAtEverySize) {
    // Opened in the default window, then the window made smaller and larger while it shows.
    view.resize(sizes().front().view);
    QCoreApplication::processEvents();
    ModuleSheet* sheet = maker.make(app, view.currentScreen());
    sheet->show();
    for (const Size& size : sizes()) {
        view.resize(size.view);
        QCoreApplication::processEvents();
        expectWhole(view, *sheet, std::string(maker.name) + ", resized to " + size.name);
        keepPicture(view, std::string(maker.name) + " resized to " + size.name);
    }
    delete sheet;
    // Opened at each size.
    for (const Size& size : sizes()) {
        view.resize(size.view);
        QCoreApplication::processEvents();
        sheet = maker.make(app, view.currentScreen());
        sheet->show();
        QCoreApplication::processEvents();
        expectWhole(view, *sheet, std::string(maker.name) + ", opened at " + size.name);
        keepPicture(view, std::string(maker.name) + " opened at " + size.name);
        // Scrolled to the foot of the window's content, the sheet is still whole.
        view.scroller()->verticalScrollBar()->setValue(view.scroller()->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        expectWhole(view, *sheet, std::string(maker.name) + ", scrolled at " + size.name);
        view.scroller()->verticalScrollBar()->setValue(0);
        delete sheet;
    }
}

// Compare with fourteen photos, three of which the widest sheet shows: at every size the edge the
// other photos lie beyond fades out under a chevron, and no photo is cut there hard; scrolled to
// the end, the cue is on the other edge.
TEST(SheetFit, CompareShowsThatMorePhotosFollow) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.showView();
    vuzavo::testing::settleScreens(app.scheduler, view);
    // Light pictures, so that a photo cut at the edge shows plainly.
    daziru::clutter::SimilarPhotoGroup group;
    for (int i = 0; i < 14; ++i) {
        const auto file = app.folder.path() / ("Pictures/burst-" + std::to_string(i) + ".png");
        std::filesystem::create_directories(file.parent_path());
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(245, 240, 230));
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        daziru::clutter::SimilarPhoto photo;
        photo.url = file.string();
        photo.pixelWidth = 4032;
        photo.pixelHeight = 3024;
        photo.fileSize = 3'000'000 - i;
        photo.sharpness = 1.0 / (i + 1);
        group.photos.push_back(photo);
        if (i > 0) group.suggestedRemovals.push_back(photo.url);
    }
    group.best = group.photos.front().url;
    for (const Size& size : sizes()) {
        view.resize(size.view);
        QCoreApplication::processEvents();
        auto* sheet = new ClutterCompareSheet(view.currentScreen(), app.models.clutter(), group);
        sheet->show();
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            ClutterThumbnailsTestAccess::finishLoads();
        }
        QScrollArea* strip = sheet->scroller();
        QScrollBar* bar = strip->horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << size.name << ": the photos fit";
        // What the sheet's body shows of the strip (the body scrolls where the window is short).
        const QRect seen = strip->viewport()->visibleRegion().boundingRect();
        const QRect shown(strip->viewport()->mapTo(sheet, seen.topLeft()), seen.size());
        auto look = [&] {
            QImage image(sheet->size(), QImage::Format_RGB32);
            image.fill(QColor(4, 5, 15));
            sheet->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // The brightest pixel of the strip's first or last column of pixels, and the bright pixels
        // of the chevron's square beside that edge, in the middle of what is shown.
        auto edgeBrightness = [&](const QImage& image, bool trailing) {
            const int x = trailing ? shown.right() : shown.left();
            int brightest = 0;
            for (int y = shown.top(); y <= shown.bottom(); ++y)
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
            return brightest;
        };
        auto chevron = [&](const QImage& image, bool trailing) {
            const int left = trailing ? shown.right() - 18 : shown.left() + 2;
            int bright = 0;
            for (int y = shown.center().y() - 8; y <= shown.center().y() + 8; ++y)
                for (int x = left; x < left + 16; ++x) bright += qGray(image.pixel(x, y)) > 170 ? 1 : 0;
            return bright;
        };
        const std::string label = std::string(size.name) + ", " + std::to_string(shown.width()) + " points shown";
        QImage image = look();
        keepPicture(view, std::string("Compare of fourteen photos at ") + size.name);
        EXPECT_LT(edgeBrightness(image, true), 60) << label << ": a photo is cut hard at the right edge";
        EXPECT_GT(chevron(image, true), 6) << label << ": no chevron says more photos follow";
        EXPECT_EQ(sheet->cue()->edges(), (StripCue::Edges{false, true})) << label;
        for (int round = 0; round < 2; ++round) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            ClutterThumbnailsTestAccess::finishLoads();
        }
        image = look();
        keepPicture(view, std::string("Compare of fourteen photos scrolled at ") + size.name);
        EXPECT_LT(edgeBrightness(image, false), 60) << label << ": a photo is cut hard at the left edge";
        EXPECT_GT(chevron(image, false), 6) << label << ": no chevron says photos lie before";
        EXPECT_EQ(sheet->cue()->edges(), (StripCue::Edges{true, false})) << label;
        delete sheet;
    }
}

// Every sheet's list at every size: where rows lie below what it shows, the cue is drawn over its
// foot (a render without it differs there); where the sheet's
// body does not show the list's foot, the body's cue says so instead. Scrolled to its end, the
// chevron stands at its top.
TEST_P(SheetFitOf, AListThatHidesRowsDrawsItsCue) {
    int hiding = 0;
    for (const Size& size : sizes()) {
        ModuleSheet* sheet = openAt(app, view, maker, size);
        QScrollArea* body = bodyOf(*sheet);
        ASSERT_NE(body, nullptr);
        for (QScrollArea* list : body->widget()->findChildren<QScrollArea*>()) {
            QScrollBar* bar = list->verticalScrollBar();
            if (!list->isVisible() || bar->maximum() <= 0) continue;
            ++hiding;
            const std::string label = std::string(maker.name) + " at " + size.name + ", " +
                                      std::to_string(list->height()) + " of " +
                                      std::to_string(list->widget()->height()) + " points shown";
            auto* cue = list->findChild<StripCue*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_NE(cue, nullptr) << label << ": no cue";
            const QRect seen = list->viewport()->visibleRegion().boundingRect();
            if (seen.bottom() < list->viewport()->height() - 1) {
                EXPECT_TRUE(sheet->bodyCue()->edges().trailing) << label << ": the list's foot is out of view, no cue";
                continue;
            }
            // The brightened pixels in the 16 points at the foot or the top of where the cue
            // stands (between the heads a plan holds in view).
            auto chevron = [&](bool foot) {
                const QRect area = cue->cueArea().toAlignedRect();
                return cuePixels(
                    *sheet, *cue,
                    QRect(list->viewport()->mapTo(sheet, QPoint(area.left(), foot ? area.bottom() - 16 : area.top())),
                          QSize(area.width(), 17)));
            };
            EXPECT_GT(chevron(true), 6) << label << ": rows below and no chevron";
            EXPECT_EQ(chevron(false), 0) << label << ": a chevron over the first rows";
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            EXPECT_GT(chevron(false), 6) << label << ", scrolled to the end: rows above and no chevron";
            EXPECT_EQ(chevron(true), 0) << label << ", scrolled to the end: a chevron over the last rows";
            keepPicture(view, std::string(maker.name) + " list scrolled at " + size.name);
            bar->setValue(0);
        }
        delete sheet;
    }
    if (hidesRows(maker.name)) {
        EXPECT_GT(hiding, 0) << maker.name << ": its list never hides rows";
    }
}

// The head of every group of `rows` with a line in view is whole in view too, and the up cue's
// fade of `list` does not lie over it; every line in view that no head covers is drawn, so no head
// stands over an empty band; `lines` counts each group's lines.
void expectHeadsOfShownGroups(sheetrows::PlanRows* rows, QScrollArea* list, const std::vector<int>& lines,
                              const std::string& label) {
    auto* cue = list->findChild<StripCue*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(cue, nullptr);
    const int value = list->verticalScrollBar()->value();
    // What the list shows, less what the sheet's body cuts off, in the rows' coordinates.
    const QRect seen = list->viewport()->visibleRegion().boundingRect();
    const double top = value + seen.top(), bottom = value + seen.bottom() + 1;
    const std::vector<QRectF> heads = rows->headRects();
    ASSERT_EQ(heads.size(), lines.size());
    const QRectF area = cue->cueArea().translated(0, value);
    const double fade = std::min(stripcue::listFade, area.height() / 3);
    const std::vector<QRectF> drawn = rows->shownLines();
    double y = 0;
    for (std::size_t g = 0; g < lines.size(); ++g) {
        bool lineInView = false;
        for (int k = 0; k < lines[g]; ++k) {
            const QRectF line(0, y + sheetrows::headHeight + k * sheetrows::lineHeight, rows->width(),
                              sheetrows::lineHeight);
            const bool covered = std::any_of(heads.begin(), heads.end(), [&](const QRectF& head) {
                return head.adjusted(0, 0.5, 0, -0.5).intersects(line);
            });
            const bool inView = line.top() >= top && line.bottom() <= bottom && !covered;
            lineInView = lineInView || inView;
            if (inView) {
                EXPECT_NE(std::find(drawn.begin(), drawn.end(), line), drawn.end())
                    << label << ": line " << k << " of group " << g << " at " << line.top() << " is in view but blank";
            }
        }
        y += sheetrows::headHeight + lines[g] * sheetrows::lineHeight + 1;
        if (!lineInView) continue;
        EXPECT_TRUE(heads[g].top() >= top - 0.5 && heads[g].bottom() <= bottom + 0.5)
            << label << ": group " << g << " shows a line, its head at " << heads[g].top() << " is out of " << top
            << "-" << bottom;
        if (cue->edges().leading) {
            EXPECT_TRUE(heads[g].bottom() <= area.top() + 0.5 || heads[g].top() >= area.top() + fade - 0.5)
                << label << ": the fade from " << area.top() << " to " << area.top() + fade << " lies over group " << g
                << "'s head at " << heads[g].top();
        }
    }
}

// Every sheet's body at every size: where the window is too short for what lies between the title
// and the buttons (a list's box, notes, warnings), the end it is cut at fades under a chevron, at
// the foot and, scrolled to its end, at the top; a bar alone is too faint to say more follows.
TEST_P(SheetFitOf, ABodyThatIsCutDrawsItsCue) {
    bool cut = false;
    for (const Size& size : sizes()) {
        ModuleSheet* sheet = openAt(app, view, maker, size);
        QScrollArea* body = bodyOf(*sheet);
        ASSERT_NE(body, nullptr);
        QScrollBar* bar = body->verticalScrollBar();
        if (!body->isVisible() || bar->maximum() <= 0) {
            EXPECT_EQ(sheet->bodyCue()->edges(), StripCue::Edges{}) << maker.name << " at " << size.name;
            delete sheet;
            continue;
        }
        cut = true;
        const std::string label = std::string(maker.name) + " at " + size.name + ", " +
                                  std::to_string(body->viewport()->height()) + " of " +
                                  std::to_string(body->widget()->height()) + " points shown";
        StripCue& cue = *sheet->bodyCue();
        const QRect shown(body->viewport()->mapTo(sheet, QPoint()), body->viewport()->size());
        const QRect head(shown.left(), shown.top(), shown.width(), 17);
        const QRect foot(shown.left(), shown.bottom() - 16, shown.width(), 17);
        EXPECT_EQ(cue.edges(), (StripCue::Edges{false, true})) << label;
        EXPECT_GT(cuePixels(*sheet, cue, foot), 6) << label << ": cut at the foot and no chevron";
        EXPECT_EQ(cuePixels(*sheet, cue, head), 0) << label << ": a chevron over the top";
        keepPicture(view, std::string(maker.name) + " body at " + size.name);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        EXPECT_EQ(cue.edges(), (StripCue::Edges{true, false})) << label << ", scrolled to the end";
        // Below a plan's head held at the top, where the cue then stands.
        const QRect below = head.translated(0, int(std::lround(cue.cueArea().top())));
        EXPECT_GT(cuePixels(*sheet, cue, below), 6) << label << ", scrolled to the end: no chevron at the top";
        EXPECT_EQ(cuePixels(*sheet, cue, foot), 0) << label << ", scrolled to the end: a chevron at the foot";
        keepPicture(view, std::string(maker.name) + " body scrolled at " + size.name);
        delete sheet;
    }
    // Those a review found cut with no more than a bar: each is cut at some size.
    for (const char* name :
         {"Applications result with every kind of leftover", "Clutter result with refusals and failures",
          "Applications confirmation of eight packages", "Protection confirmation deleting browser entries for good"}) {
        if (std::string(maker.name) == name) {
            EXPECT_TRUE(cut) << name << " never cuts its body";
        }
    }
}

// Protection's plan at every size keeps a head and three of its lines in view, where at twice the
// density on a full HD screen it kept a head and one: what does not fit below it (the total, the
// warning) scrolls in the body, whose cue says so.
TEST(SheetFit, ProtectionsPlanKeepsSeveralRowsAtEverySize) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.showView();
    vuzavo::testing::settleScreens(app.scheduler, view);
    const std::vector<Maker> all = makers();
    const auto maker = std::find_if(all.begin(), all.end(), [](const Maker& m) {
        return std::string(m.name) == "Protection confirmation deleting browser entries for good";
    });
    ASSERT_NE(maker, all.end());
    for (const Size& size : sizes()) {
        ModuleSheet* sheet = openAt(app, view, *maker, size);
        QScrollArea* list = planOf(*sheet).second;
        ASSERT_NE(list, nullptr);
        EXPECT_GE(list->height(), int(sheetrows::headHeight + 3 * sheetrows::lineHeight)) << size.name;
        QScrollArea* body = bodyOf(*sheet);
        QScrollBar* bodyBar = body->verticalScrollBar();
        if (bodyBar->maximum() > 0) {
            EXPECT_TRUE(sheet->bodyCue()->edges().trailing) << size.name << ": the body is cut with no cue";
        }
        // The body scrolled down to the total cuts the plan's top: the head of the group whose
        // lines show stays below that cut, with the body's fade under it, the list at either end.
        QScrollBar* listBar = list->verticalScrollBar();
        for (const int listValue : {0, listBar->maximum()}) {
            listBar->setValue(listValue);
            for (int value = 0;; value = std::min(value + 5, bodyBar->maximum())) {
                bodyBar->setValue(value);
                QCoreApplication::processEvents();
                const std::string label = std::string(size.name) + ", list at " + std::to_string(listValue) +
                                          ", body scrolled " + std::to_string(value) + " of " +
                                          std::to_string(bodyBar->maximum());
                // The maker's four groups of four lines.
                expectHeadsOfShownGroups(planOf(*sheet).first, list, {4, 4, 4, 4}, label);
                const QRectF fade = sheet->bodyCue()->cueArea();
                if (sheet->bodyCue()->edges().leading) {
                    for (const QRectF& head : planOf(*sheet).first->headRects()) {
                        const QRectF seen(planOf(*sheet).first->mapTo(body->viewport(), head.topLeft()), head.size());
                        EXPECT_TRUE(seen.bottom() <= fade.top() + 0.5 || seen.top() >= fade.top() + 8 - 0.5 ||
                                    seen.bottom() <= 0.5)
                            << label << ": the body's fade from " << fade.top() << " lies over a head at "
                            << seen.top();
                    }
                }
                if (value >= bodyBar->maximum()) break;
            }
        }
        delete sheet;
    }
}

// Plans whose groups hold one or two lines, as the sheets show them: the Clutter confirmation
// whose "Large & Old Files" group holds one file above the duplicates and downloads, and
// Protection's removal of several findings of one or two steps each. At every size and scrolled
// through, each line in view is drawn under its head: none is left blank under a head held at
// the top or the foot.
TEST(SheetFit, APlanDrawsEveryLineItShows) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.showView();
    vuzavo::testing::settleScreens(app.scheduler, view);
    struct Plan {
        const char* name;
        std::vector<int> lines;
        std::function<ModuleSheet*(App&, QWidget*)> make;
    };
    const std::vector<Plan> plans{
        {"Clutter confirmation of one large file, duplicates and downloads",
         {1, 6, 3},
         [](App& a, QWidget* host) {
             std::vector<ClutterPlanSection> sections(3);
             sections[0].tab = ClutterTab::large;
             sections[1].tab = ClutterTab::duplicates;
             sections[2].tab = ClutterTab::downloads;
             sections[0].items.push_back({"/home/user/Videos/holiday.mov", 120'000'000});
             for (int i = 0; i < 6; ++i) sections[1].items.push_back({longPath("Documents/copies", i), 12'000'000});
             for (int i = 0; i < 3; ++i) sections[2].items.push_back({longPath("Downloads", i), 70'000'000});
             return new ClutterConfirmSheet(host, a.models.clutter(), sections);
         }},
        {"Protection removal of findings of one and two steps",
         {2, 1, 2, 1, 2, 1},
         [](App& a, QWidget* host) {
             ProtectionPending pending;
             pending.job = ProtectionJob::malware;
             pending.hasTrash = true;
             for (int g = 0; g < 6; ++g) {
                 ProtectionPlanGroup group;
                 group.id = "finding/" + std::to_string(g);
                 group.title = QStringLiteral("com.example.updater%1").arg(g);
                 group.subtitle = QStringLiteral("Autostart entry");
                 group.symbol = "gearshape.fill";
                 if (g % 2 == 0)
                     group.lines.push_back({"0", "stop.circle.fill", QStringLiteral("Stop updater%1").arg(g)});
                 group.lines.push_back({"1",
                                        "trash.fill",
                                        QString::fromStdString(longPath(".config/autostart", g)),
                                        {},
                                        std::nullopt,
                                        std::nullopt,
                                        true});
                 pending.groups.push_back(group);
             }
             return new ProtectionConfirmSheet(host, a.models.protection(), pending);
         }},
    };
    for (const Plan& plan : plans) {
        for (const Size& size : sizes()) {
            ModuleSheet* sheet = openAt(app, view, {plan.name, plan.make}, size);
            const auto [rows, list] = planOf(*sheet);
            ASSERT_NE(rows, nullptr);
            ASSERT_NE(list, nullptr);
            QScrollBar* bar = list->verticalScrollBar();
            for (int value = 0;; value = std::min(value + 5, bar->maximum())) {
                bar->setValue(value);
                expectHeadsOfShownGroups(rows, list, plan.lines,
                                         std::string(plan.name) + " at " + size.name + ", scrolled " +
                                             std::to_string(value) + " of " + std::to_string(bar->maximum()));
                if (value >= bar->maximum()) break;
            }
            delete sheet;
        }
    }
}

// The Applications confirmation with more applications than its plan has room to hold every head
// of (four, five and eight, each with its package and three leftovers), scrolled through at every
// size: the head of every group with a line in view is whole in view too, held at the top while
// its lines pass under it, and the up cue's fade does not lie over it.
TEST(SheetFit, APlanKeepsTheHeadOfEveryGroupItShowsALineOf) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.showView();
    vuzavo::testing::settleScreens(app.scheduler, view);
    for (const int count : {4, 5, 8}) {
        for (const Size& size : sizes()) {
            view.resize(size.view);
            QCoreApplication::processEvents();
            const std::vector<AppsPlanEntry> entries = packages(count);
            auto* sheet = new AppsConfirmSheet(view.currentScreen(), app.models.apps(), entries);
            sheet->show();
            QCoreApplication::processEvents();
            const auto plan = planOf(*sheet);
            sheetrows::PlanRows* rows = plan.first;
            QScrollArea* list = plan.second;
            ASSERT_NE(rows, nullptr);
            ASSERT_NE(list, nullptr);
            QScrollBar* bar = list->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0) << count << " applications at " << size.name << ": the plan shows all";
            std::vector<int> lines;
            for (const AppsPlanEntry& entry : entries) lines.push_back(AppsConfirmSheet::pathRows(entry));
            // The rows move as the bar does; where heads stand is read from that, unpainted.
            for (int value = 0;; value = std::min(value + 5, bar->maximum())) {
                bar->setValue(value);
                const std::string label = std::to_string(count) + " applications at " + size.name + ", scrolled " +
                                          std::to_string(value) + " of " + std::to_string(bar->maximum());
                expectHeadsOfShownGroups(rows, list, lines, label);
                if (value == bar->maximum()) break;
            }
            bar->setValue(bar->maximum() / 2);
            QCoreApplication::processEvents();
            keepPicture(view, std::to_string(count) + " applications scrolled halfway at " + size.name);
            delete sheet;
        }
    }
}
