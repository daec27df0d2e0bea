// Measures the Clutter tabs over a large home and the thumbnail decoder against vipsthumbnail.
// Prints the median wall time of each step over the runs:
//
//   large build      the large-files tab made over N files, laid out and painted once
//   large paint      one frame (820 x 740), at the top and scrolled to the middle
//   large keystroke  one character typed into the search field, until the list is read again
//   dups build       the duplicates tab made over G groups, painted once
//   dups paint       one frame, at the top and in the middle
//   dups toggle      one copy clicked, through the model, until the tab has laid out again
//   model all/none   every large file selected and deselected through the model, no view connected
//                    (by path, and as the header does it: "model shown all/none")
//   screen choices   the whole Clutter screen (1180 x 740) shown: one large-files row clicked, the
//                    header's select-all over every large file, one duplicate group's "select
//                    suggested" and the header's suggestion control over every group; each a
//                    click as a user makes it, until every view has answered and painted
//   thumbnails       --photos FOLDER: every JPEG in it decoded at side 64, scale 2, on this thread
//
//   clutter_tabs [--files N] [--groups G] [--runs N] [--photos FOLDER]
//
// Runs offscreen over a fixture home filled as a finished scan would fill it; nothing is written.

#include "VuzavoVuzeraz/Clutter/Views/ClutterDuplicatesTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterLargeTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRowList.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSuggestControl.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterThumbnails.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterView.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vuzavo;
using namespace vuzavo::test;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* name, const std::vector<double>& runs) { std::printf("%-16s %10.2f ms\n", name, median(runs)); }

void paintOnce(QWidget& widget, QImage& image) { widget.render(&image); }

// A left click at a point of the widget, then everything the click made the views do, painting included.
void click(QWidget* widget, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    QApplication::processEvents();
}

void settle() {
    for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int files = 50'000, groups = 5'000, runs = 5;
    QString photos;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--groups")) groups = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--photos")) photos = QString::fromLocal8Bit(argv[i + 1]);
    }
    QApplication app(argc, argv);
    QImage frame(820, 740, QImage::Format_ARGB32_Premultiplied);

    ClutterListRig rig;
    std::vector<daziru::clutter::ClutterFile> large;
    large.reserve(std::size_t(files));
    const char* kinds[] = {".mov", ".zip", ".pdf", ".dmg", ".flac"};
    for (int index = 0; index < files; ++index) {
        auto file = largeFile(rig.path("Movies/folder " + std::to_string(index % 97) + "/clip " +
                                       std::to_string(index) + kinds[index % 5]),
                              4'000'000'000LL - index, daziru::clutter::classifyFileName(kinds[index % 5]), 400);
        file.modificationDate = file.lastUsedDate;
        large.push_back(std::move(file));
    }
    std::vector<daziru::clutter::DuplicateGroup> duplicateGroups;
    for (int index = 0; index < groups; ++index) {
        const std::string name = "photo " + std::to_string(index) + ".jpg";
        duplicateGroups.push_back(
            duplicates("h" + std::to_string(index), 2'000'000 + index,
                       {rig.path("Pictures/" + name), rig.path("Desktop/" + name), rig.path("Downloads/" + name)}));
    }
    ClutterModelTestAccess::fill(*rig.model, large, duplicateGroups, std::nullopt, std::nullopt);

    std::vector<double> build, paint, keystroke;
    for (int run = 0; run < runs; ++run) {
        rig.model->setLargeSearch("");
        build.push_back(timed([&] {
            ClutterLargeTab tab(*rig.model);
            tab.resize(820, 740);
            paintOnce(tab, frame);
        }));
    }
    {
        ClutterLargeTab largeTab(*rig.model);
        largeTab.resize(820, 740);
        paintOnce(largeTab, frame);
        for (int run = 0; run < runs; ++run) {
            largeTab.list()->verticalScrollBar()->setValue(run % 2 ? largeTab.list()->verticalScrollBar()->maximum() / 2
                                                                   : 0);
            paint.push_back(timed([&] { paintOnce(largeTab, frame); }));
            largeTab.search()->setText("");
            keystroke.push_back(timed([&] { largeTab.search()->setText(run % 2 ? "7" : "c"); }));
        }
        std::printf("large files tab, %d files (%zu rows after the last keystroke)\n", files, largeTab.rows().size());
        report("large build", build);
        report("large paint", paint);
        report("large keystroke", keystroke);
    }

    build.clear();
    paint.clear();
    std::vector<double> toggle;
    for (int run = 0; run < runs; ++run) {
        build.push_back(timed([&] {
            ClutterDuplicatesTab tab(*rig.model);
            tab.resize(820, 740);
            paintOnce(tab, frame);
        }));
    }
    {
        ClutterDuplicatesTab duplicatesTab(*rig.model);
        duplicatesTab.resize(820, 740);
        paintOnce(duplicatesTab, frame);
        for (int run = 0; run < runs; ++run) {
            duplicatesTab.verticalScrollBar()->setValue(run % 2 ? duplicatesTab.verticalScrollBar()->maximum() / 2 : 0);
            paint.push_back(timed([&] { paintOnce(duplicatesTab, frame); }));
            toggle.push_back(timed([&] { rig.model->toggleURL(duplicateGroups[std::size_t(run)].files[1].path); }));
        }
        std::printf("duplicates tab, %d groups\n", groups);
        report("dups build", build);
        report("dups paint", paint);
        report("dups toggle", toggle);
    }

    // The model alone, no view connected: select every large file and clear them again.
    {
        std::vector<std::string> paths;
        for (const auto& file : large) paths.push_back(file.path);
        std::vector<double> selectAll, deselectAll, shownAll, shownNone;
        for (int run = 0; run < runs; ++run) {
            selectAll.push_back(timed([&] { rig.model->setAll(paths, true); }));
            deselectAll.push_back(timed([&] { rig.model->setAll(paths, false); }));
            shownAll.push_back(timed([&] { rig.model->setAllShown(ClutterTab::large, true); }));
            shownNone.push_back(timed([&] { rig.model->setAllShown(ClutterTab::large, false); }));
        }
        std::printf("model alone, %d large files\n", files);
        report("model all", selectAll);
        report("model none", deselectAll);
        report("model shown all", shownAll);
        report("model shown none", shownNone);
    }

    // The whole screen, every view connected to the model, as a user's clicks reach it.
    {
        rig.model->setLargeSearch("");
        rig.model->clearSelection();
        ClutterView view(*rig.model);
        view.resize(1180, 740);
        view.show();
        rig.model->show(ClutterTab::large);
        settle();
        auto* tab = qobject_cast<ClutterLargeTab*>(view.body());
        std::vector<double> row, all, group, suggested;
        for (int run = 0; run < runs && tab; ++run) {
            const QPointF at = tab->list()->rowRect(std::size_t(run)).center();
            row.push_back(timed([&] { click(tab->list()->viewport(), at); }));
            click(tab->list()->viewport(), at);
            SelectAllControl* control = view.header()->selectAll();
            all.push_back(timed([&] { click(control, QRectF(control->rect()).center()); }));
            click(control, QRectF(control->rect()).center());
        }
        rig.model->show(ClutterTab::duplicates);
        settle();
        auto* cards = qobject_cast<ClutterDuplicatesTab*>(view.body());
        for (int run = 0; run < runs && cards; ++run) {
            const QPointF at = cards->suggestRect(std::size_t(run)).center();
            group.push_back(timed([&] { click(cards->viewport(), at); }));
            ClutterSuggestControl* control = view.header()->suggest();
            suggested.push_back(timed([&] { click(control, QRectF(control->rect()).center()); }));
            click(control, QRectF(control->rect()).center());
            rig.model->clearSelection();
            settle();
        }
        std::printf("whole screen, %d large files, %d groups (aim 16 ms each)\n", files, groups);
        if (!row.empty()) {
            report("large toggle", row);
            report("large all", all);
        }
        if (!group.empty()) {
            report("dups group", group);
            report("dups all", suggested);
        }
    }

    if (!photos.isEmpty()) {
        const QStringList names = QDir(photos).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        int decoded = 0;
        const double total = timed([&] {
            for (const QString& name : names)
                decoded += !ClutterThumbnails::decode(photos + QLatin1Char('/') + name, 128).isNull();
        });
        std::printf("thumbnails       %10.2f ms for %d of %lld photos at 128 pixels\n", total, decoded,
                    qlonglong(names.size()));
    }
    return 0;
}
