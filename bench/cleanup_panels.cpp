// Measures how the Cleanup panels keep up with one category of many items (50,000 by default):
// a scan model holds them, the detail panel and the side panel show them. Prints the median
// wall time of each step over the runs:
//
//   populate   a detail panel made over the category (first filter and layout)
//   card       the side panel's refresh after a model change (cards read their categories)
//   filter     typing a search text (ASCII and non-ASCII needles)
//   select     select-all over the filtered items, through the model, until the panel shows it
//   toggle     one row clicked, through the model, until the panel shows it
//   paint      one frame of the detail panel (420 x 740), at the top and scrolled to the middle
//   repaint    a toggle and a select-all on the shown panel until it has painted again, and how
//              many rows that paint drew
//
//   cleanup_panels [--items N] [--runs N]
//
// Runs offscreen; selections are kept in memory, nothing is written.

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailItemList.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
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
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: cleanup_panels [--items N] [--runs N]\n");
    std::exit(2);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of one call.
double timed(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Items as the scanner would list them: largest first, folder-like titles, some subtitles.
MeasureResult manyItems(int count) {
    MeasureResult result;
    result.items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ScanItem made;
        made.title = "com.vendor.product-" + std::to_string(i) + ".cache";
        made.id = "Library/Caches/" + made.title;
        made.bytes = std::int64_t(count - i) * 4096;
        if (i % 3 == 0) made.subtitle = "~/Library/Caches/" + made.title + "/Data";
        made.root = "/bench/Library/Caches";
        made.path = made.root + "/" + made.title;
        result.bytes += made.bytes;
        result.items.push_back(std::move(made));
    }
    return result;
}

void click(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

double paintFrame(QWidget& widget) {
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    return timed([&] {
        frame.fill(Qt::black);
        QPainter painter(&frame);
        widget.render(&painter);
    });
}

} // namespace

int main(int argc, char** argv) {
    int count = 50'000;
    int runs = 9;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--items") && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            usage();
        }
    }
    if (count < 10 || runs < 1) usage();
    if (!daziru::platform::envNonEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TestScheduler scheduler(0);
    SoundEngine sound(scheduler, {});
    daziru::platform::MemoryDefaults selections;
    const MeasureResult result = manyItems(count);
    ScanServices environment = ScanServices::live();
    environment.scheduler = &scheduler;
    environment.sound = &sound;
    environment.selections = &selections;
    environment.fullDiskAccess = [] { return true; };
    environment.exists = [](const ScanCategory& category) { return category.id == "caches"; };
    environment.measure = [&result](const ScanCategory&, const CategoryScanner::Progress&, std::stop_token) {
        return std::optional<MeasureResult>(result);
    };
    environment.runningTools = [] { return std::vector<std::string>{}; };
    ScanModel model(environment);
    SidePanel side(model, nullptr, nullptr);
    side.resize(SidePanel::panelWidth, 740);

    const double scanned = timed([&] {
        model.startScan();
        for (int step = 0; step < 1000 && model.phase() != ScanPhase::done; ++step) {
            scheduler.settle();
            if (!scheduler.advanceToNextTimer()) scheduler.settle();
        }
    });
    if (model.phase() != ScanPhase::done || model.category("caches")->items.size() != std::size_t(count)) {
        std::fprintf(stderr, "the scan did not finish with %d items\n", count);
        return 1;
    }

    // The same model work without any panel, to tell the views' share from the model's.
    ScanModel bare(environment);
    bare.startScan();
    for (int step = 0; step < 1000 && bare.phase() != ScanPhase::done; ++step) {
        scheduler.settle();
        if (!scheduler.advanceToNextTimer()) scheduler.settle();
    }
    std::vector<double> bareToggle, bareSelect;
    const std::string firstID = bare.category("caches")->items.front().id;
    for (int run = 0; run < runs; ++run) {
        bareToggle.push_back(timed([&] { bare.toggleItem(firstID, "caches"); }));
        bareSelect.push_back(timed([&] { bare.setItems("caches", std::nullopt, run % 2 == 0); }));
    }

    std::vector<double> populate, card, filterAscii, filterOther, selectFiltered, selectAll, toggle, paintTop,
        paintMiddle;
    for (int run = 0; run < runs; ++run) {
        DetailPanel* panel = nullptr;
        populate.push_back(timed([&] {
            panel = new DetailPanel(model, "caches");
            panel->resize(DetailPanel::panelWidth, 740);
            panel->show();
            QApplication::processEvents();
        }));
        paintTop.push_back(paintFrame(*panel));
        QScrollBar* bar = panel->list()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        paintMiddle.push_back(paintFrame(*panel));
        bar->setValue(0);

        filterAscii.push_back(timed([&] { panel->setQuery(QStringLiteral("product-12")); }));
        filterOther.push_back(timed([&] { panel->setQuery(QStringLiteral("prodüct")); }));
        panel->setQuery(QStringLiteral("product-1"));
        selectFiltered.push_back(timed([&] { panel->selectAllControl()->click(); }));
        panel->setQuery(QString());
        selectAll.push_back(timed([&] { panel->selectAllControl()->click(); }));
        toggle.push_back(timed([&] { click(panel->list()->viewport(), panel->rowRect(0).center()); }));
        card.push_back(timed([&] { model.toggleCategory("caches"); }));
        delete panel;
    }

    // The shown panel painting what a click changed.
    std::vector<double> toggleShown, selectShown;
    int toggleRows = 0, selectRows = 0;
    {
        DetailPanel panel(model, "caches");
        panel.resize(DetailPanel::panelWidth, 740);
        panel.show();
        QApplication::processEvents();
        auto* list = static_cast<DetailItemList*>(panel.list());
        for (int run = 0; run < runs; ++run) {
            toggleShown.push_back(timed([&] {
                click(list->viewport(), panel.rowRect(run % 5).center());
                QApplication::processEvents();
            }));
            toggleRows = list->paintedRows();
            selectShown.push_back(timed([&] {
                panel.selectAllControl()->click();
                QApplication::processEvents();
            }));
            selectRows = list->paintedRows();
        }
    }

    std::printf("cleanup panels, %d items in one category, median of %d runs (ms)\n", count, runs);
    std::printf("  scan into the model (fake disk)      %8.1f (once)\n", scanned);
    std::printf("  populate: detail panel made          %8.2f\n", median(populate));
    std::printf("  paint one frame, top of the list     %8.2f\n", median(paintTop));
    std::printf("  paint one frame, middle of the list  %8.2f\n", median(paintMiddle));
    std::printf("  filter, ASCII text                   %8.2f\n", median(filterAscii));
    std::printf("  filter, non-ASCII text               %8.2f\n", median(filterOther));
    std::printf("  select all of the filtered items     %8.2f\n", median(selectFiltered));
    std::printf("  select all items (unfiltered)        %8.2f\n", median(selectAll));
    std::printf("  toggle one row                       %8.2f\n", median(toggle));
    std::printf("  toggle the category (side panel)     %8.2f\n", median(card));
    std::printf("  toggle one row, shown and painted    %8.2f (%d rows drawn)\n", median(toggleShown), toggleRows);
    std::printf("  select all, shown and painted        %8.2f (%d rows drawn)\n", median(selectShown), selectRows);
    std::printf("  model alone: toggle one item         %8.2f\n", median(bareToggle));
    std::printf("  model alone: set all items           %8.2f\n", median(bareSelect));
    return 0;
}
