// Scans a folder with the disk scanner, then times what the Disk Lens screen does with the tree:
// the root layout, a removal in the overlay and the layout and rows of the widest folder, one
// resting frame and one zoom frame of the sunburst painted at 1180 x 740 into an image.
//
//   lens_frame FOLDER [--workers N]
//
// Run it on a tree from make_disk_tree (tmpfs keeps the scan out of the disk's way).

#include "DaziruClutter/DiskScanner.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/SunburstLayout.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensPainter.h"
#include "bench/lens_bench.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

using namespace vuzavo;
using daziru::clutter::DiskNode;

namespace {

double milliseconds(const std::function<void()>& work) {
    double best = 1e18;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2 && !(argc == 4 && std::string_view(argv[2]) == "--workers")) {
        std::fprintf(stderr, "usage: lens_frame FOLDER [--workers N]\n");
        return 2;
    }
    auto options = daziru::clutter::DiskScanOptions::defaults();
    if (argc == 4) options.parallelism = std::max(1, std::atoi(argv[3]));
    auto start = std::chrono::steady_clock::now();
    auto tree = daziru::clutter::DiskScanner(options).scan(argv[1]);
    const double scan = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const DiskNode& root = tree.root();
    std::printf("tree: %lld files, %lld folders, scan %.2f s\n", static_cast<long long>(root.fileCount()),
                static_cast<long long>(tree.directoryCount()), scan);

    LensOverlay overlay;
    double rootLayout = milliseconds([&] { LensLayout layout(root, overlay); });
    const DiskNode* wide = bench::widest(root);
    overlay.remove(wide->children().front());
    std::size_t rows = 0;
    double wideLayout = milliseconds([&] { LensLayout layout(*wide, overlay); });
    double wideRows = milliseconds([&] { rows = overlay.children(*wide).size(); });

    const LensLayout layout(root, overlay);
    QImage image(1180, 740, QImage::Format_ARGB32_Premultiplied);
    const QPointF centre(590, 370);
    const LensGeometry geometry(362, 1);
    LensPainter::Marks marks;
    marks.labels = true;
    double still = milliseconds([&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LensPainter::draw(painter, layout, centre, geometry, 1, marks);
    });
    LensTransition transition{layout, LensLayout(*wide, overlay), 0, 1, 1, DiskLensModel::defaultTint, true, false, 0,
                              0.6};
    if (auto inside = LensLayout::position(*wide, root, overlay)) {
        transition.start = inside->start;
        transition.end = inside->end;
        transition.depth = inside->depth;
    }
    double zoom = milliseconds([&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LensPainter::drawZoom(painter, transition, 0.5, centre, geometry);
    });
    std::printf("root layout %.2f ms (%zu arcs)\n", rootLayout, layout.arcs.size());
    std::printf("widest folder (%zu children, one removed): layout %.2f ms, rows %.2f ms (%zu rows)\n",
                wide->children().size(), wideLayout, wideRows, rows);
    std::printf("resting frame %.2f ms, zoom frame %.2f ms at 1180x740\n", still, zoom);
    std::printf("layout plus one frame: %.2f ms\n", rootLayout + std::max(still, zoom));
    return 0;
}
