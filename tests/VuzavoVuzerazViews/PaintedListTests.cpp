#include "QtApp.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QResizeEvent>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// Tiles of 40 points in three columns, as a grid of applications lays them out.
class TileGrid : public PaintedList {
public:
    static constexpr int columns = 3, tile = 40;
    int lines = 30;
    explicit TileGrid(int lineCount = 30) : lines(lineCount) {
        takeKeyStops();
        resize(3 * tile, 200);
    }
    void resizeEvent(QResizeEvent* event) override {
        PaintedList::resizeEvent(event);
        setContentHeight(lines * tile);
    }
    std::size_t keyStopCount() const override { return std::size_t(columns * lines); }
    KeyStop keyStop(std::size_t index) const override {
        const QRectF rect(double(index % columns) * tile, double(index / columns) * tile, tile - 4, tile - 4);
        return {rect, rect.center(), StopKind::row, {}};
    }
    using PaintedList::currentStopIndex;
    // Whether the current stop lies whole in view.
    bool currentInView() const {
        const QRectF rect = currentStop()->rect.translated(0, -scrollOffset());
        return QRectF(viewport()->rect()).contains(rect);
    }
};

} // namespace

// Page Down and Page Up move the keyboard's stop a screenful in its column and keep it in view,
// so the arrows go on from what is shown, not from a stop scrolled out of sight.
TEST(PaintedList, PageKeysCarryTheStopAScreenfulAndTheArrowsGoOnFromThere) {
    TileGrid grid;
    grid.show();
    grid.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    vuzavo::testing::pressKey(&grid, Qt::Key_Right);
    ASSERT_EQ(grid.currentStopIndex(), 1u);
    struct Step {
        Qt::Key key;
        std::size_t stop;
    };
    // The page is 184 points: four lines of 40 away at most.
    const std::vector<Step> steps{
        {Qt::Key_PageDown, 13}, {Qt::Key_Down, 16}, {Qt::Key_PageDown, 28}, {Qt::Key_PageUp, 16},
        {Qt::Key_End, 89},      {Qt::Key_PageDown, 89}, {Qt::Key_PageUp, 77}, {Qt::Key_Home, 0},
        {Qt::Key_PageUp, 0},
    };
    for (const Step& step : steps) {
        vuzavo::testing::pressKey(&grid, step.key);
        SCOPED_TRACE("key " + std::to_string(step.key));
        EXPECT_EQ(grid.currentStopIndex(), step.stop);
        EXPECT_TRUE(grid.currentInView());
    }
}

// In a window too small for the module, which scrolls it whole, the keyboard's stop comes into
// what the window shows, not only into the list's own view.
TEST(PaintedList, TheStopComesIntoViewOfTheAreaThatScrollsTheList) {
    QScrollArea area;
    auto* content = new QWidget;
    auto* grid = new TileGrid;
    grid->setParent(content);
    grid->move(0, 60);
    content->resize(TileGrid::columns * TileGrid::tile, 60 + grid->height() + 40);
    area.setWidget(content);
    area.resize(content->width() + 20, 150);
    area.show();
    grid->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) {
        vuzavo::testing::pressKey(grid, key);
        SCOPED_TRACE("key " + std::to_string(key));
        ASSERT_TRUE(grid->currentInView());
        const QRect stop = grid->currentStop()->rect.translated(0, -grid->scrollOffset()).toAlignedRect();
        const QRect inArea(grid->viewport()->mapTo(area.viewport(), stop.topLeft()), stop.size());
        EXPECT_TRUE(area.viewport()->rect().contains(inArea));
    }
}

// Every list the keyboard stops on shows where it is: on its current stop, and an empty one (all
// apps removed, a tab with nothing found) round the whole list.
TEST(PaintedList, AFocusedListShowsItsRingAlsoWhenEmpty) {
    for (int lines : {30, 0}) {
        QWidget window;
        auto* grid = new TileGrid(lines);
        grid->setParent(&window);
        window.resize(grid->size());
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        auto picture = [&] {
            QImage image(grid->size(), QImage::Format_RGB32);
            image.fill(Qt::black);
            grid->render(&image);
            return image;
        };
        grid->clearFocus(); // the window's activation gave it the focus
        const QImage plain = picture();
        grid->setFocus(Qt::TabFocusReason);
        vuzavo::testing::pressKey(grid, Qt::Key_Shift); // the keyboard is in use
        EXPECT_NE(picture(), plain) << (lines ? "a list of tiles" : "an empty list") << " shows no ring";
    }
}
