// The whole Disk Lens screen on a large tree: the model scans FOLDER as a fixture home, the
// screen (1180 x 740) is focused on the folder with the most children, and one child after
// another is removed there. Times, best of the runs:
//   - rows and layout of that folder right after a removal, and the select-all state over the rows;
//   - toggling one row and selecting all of them;
//   - the whole update a removal causes (the model's overlay and layout, every view's refresh);
//   - one frame of the screen (chart, folder panel with its rows in view) painted into an image.
//
//   lens_screen FOLDER
//
// Run it on a tree from make_disk_tree (see lens_compare.sh); nothing is moved on disk: the
// removals are applied to the model as the removal executor reports them.

#include "DaziruClutter/RemovalExecutor.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/DiskLensView.h"
#include "VuzavoVuzeraz/Testing/DiskLensTestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "bench/lens_bench.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace vuzavo;
using daziru::clutter::DiskNode;

namespace {

double time(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Best {
    double value = 1e18;
    void add(double sample) { value = std::min(value, sample); }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc != 2) {
        std::fprintf(stderr, "usage: lens_screen FOLDER\n");
        return 2;
    }
    qputenv("DAZIRU_HOME", argv[1]);
    QApplication app(argc, argv);
    TestScheduler scheduler;
    LensServices services = DiskLensModelTestAccess::quietServices(scheduler);
    DiskLensModel model(LensEnvironment::make(), std::move(services));
    DiskLensView view(model);
    view.resize(1180, 740);
    view.show();

    const double scan = time([&] {
        model.startScan();
        scheduler.drainUntil([&] { return model.phase() != LensPhase::scanning; }, 600);
    });
    if (model.phase() != LensPhase::ready) {
        std::fprintf(stderr, "lens_screen: the scan did not finish\n");
        return 1;
    }
    scheduler.advance(2);
    const DiskNode* wide = bench::widest(model.tree()->root());
    model.zoom(*wide);
    scheduler.advance(2);
    std::printf("tree: %lld files, scan %.2f s; focus %s (%zu children)\n",
                static_cast<long long>(model.tree()->root().fileCount()), scan / 1000, wide->path().c_str(),
                wide->children().size());

    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    auto frame = [&] {
        image.fill(Qt::black);
        view.render(&image);
    };
    Best rows, layout, state, update, paint;
    const auto children = wide->children();
    constexpr std::size_t runs = 6;
    for (std::size_t run = 0; run < runs && 2 * run + 1 < children.size(); ++run) {
        // The parts, on a removal the views have not seen yet.
        DiskLensModelTestAccess::remove(model, children[2 * run]);
        rows.add(time([&] { model.rows(); }));
        state.add(time([&] { model.listSelectionState(); }));
        layout.add(time([&] { LensLayout shown(*wide, model.overlay()); }));
        // The whole of one removal as the executor reports it: overlay, layout, every view.
        daziru::clutter::RemovalReport report;
        report.outcomes.push_back({{children[2 * run + 1].path(), 0}, daziru::clutter::RemovalOutcome::trashed({})});
        update.add(time([&] { DiskLensModelTestAccess::apply(model, report, {&children[2 * run + 1]}); }));
        model.dismissResult();
        paint.add(time(frame));
    }
    std::printf("after a removal in that folder: rows %.2f ms, select-all state %.2f ms, layout %.2f ms\n", rows.value,
                state.value, layout.value);
    std::printf("whole update of one removal (model and views): %.2f ms\n", update.value);
    std::printf("one frame of the screen at %dx%d: %.2f ms\n", view.width(), view.height(), paint.value);
    std::printf("update plus one frame: %.2f ms (aim 16 ms)\n", update.value + paint.value);

    // Choices over that folder's rows, each with every view answering the change.
    Best toggle, all;
    for (std::size_t run = 0; run < runs && run < model.rows().size(); ++run) {
        const daziru::clutter::DiskNode& row = *model.rows()[run];
        toggle.add(time([&] { model.toggle(row); }));
        model.toggle(row);
        all.add(time([&] { model.selectAll(true); }));
        model.selectAll(false);
    }
    std::printf("choices over %zu rows: toggle one row %.2f ms, select all %.2f ms (aim 16 ms each)\n",
                model.rows().size(), toggle.value, all.value);
    return 0;
}
