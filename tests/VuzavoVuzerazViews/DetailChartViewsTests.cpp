/*
 * Exercises the chart, heatmap, strip, tile, card and flow layout classes without showing a
 * window, by giving them a size and data and then reading back text, geometry or pixels. The chart
 * tests fill a TimeChartInput, pass it to setInput, and pass it again after changing it; pointer
 * events then act on the positions the chart reports. The painting tests draw into a QImage and
 * sample single pixels, so their expected numbers depend on the exact sizes and coordinates chosen
 * here. Times are seconds relative to now: 0 is the newest moment and older samples are negative.
 */
#include "VuzavoVuzeraz/Monitor/ChartTime.h"
#include "VuzavoVuzeraz/Monitor/Views/ChartRaster.h"
#include "VuzavoVuzeraz/Monitor/Views/CoreHeatmap.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailStat.h"
#include "VuzavoVuzeraz/Monitor/Views/StateStrip.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Views/ProtectionFlow.h"
#include "tests/VuzavoVuzerazViews/QtApp.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// The id doubles as the display name, and the plain number format lets the tests compare read-outs
// with short strings such as "0.2".
ChartSeries series(std::string id, std::vector<ChartPoint> points, ChartSeries::Style style = ChartSeries::Style::line) {
    ChartSeries made;
    made.id = id;
    made.name = QString::fromStdString(id);
    made.style = style;
    made.color = {Theme::cyan};
    made.points = std::move(points);
    made.format = [](double value) { return QString::number(value); };
    return made;
}

// sendEvent delivers the move synchronously, so the hover can be checked as soon as this returns.
// No button is held, which makes it a hover and not a drag.
void moveTo(QWidget* widget, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST(TimeChart, TheHoverPresetReadsOutEverySeriesAtItsNearestSample) {
    TimeChart chart(-30.0);
    chart.resize(500, 200);
    TimeChartInput input;
    input.range = 60;
    input.domain = ChartDomain{0, 1};
    input.series = {series("a", {{-40, 0.1}, {-31, 0.2}, {-20, 0.3}}), series("b", {{-29, 0.5}, {0, 0.9}}), series("c", {})};
    chart.setInput(input);
    ASSERT_EQ(chart.hoverX(), -30) << "a preset is not snapped";
    // The nearest sample may lie on either side of -30: series a answers from -31, one second
    // older, and series b from -29, one second newer. The empty series c has nothing to pick and
    // reads as a dash.
    EXPECT_EQ(chart.readOut("a"), "0.2");
    EXPECT_EQ(chart.readOut("b"), "0.5");
    EXPECT_EQ(chart.readOut("c"), QStringLiteral("\u2013"));
    EXPECT_EQ(ChartTime::exact(*chart.hoverX()), QStringLiteral("\u221230 s"));

    // A new sample keeps the hover; the pointer over the plot snaps to the first series' samples.
    input.series[0].points.push_back({0, 0.4});
    chart.setInput(input);
    EXPECT_EQ(chart.hoverX(), -30);
    QRectF plot = chart.plotFrame();
    // -24 lies 4 s from the sample at -20 and 7 s from the one at -31, so the hover lands on -20.
    moveTo(&chart, QPointF(chart.xPosition(-24), plot.center().y()));
    EXPECT_EQ(chart.hoverX(), -20);
    // -35.5 is 4.5 s from both -40 and -31, which pins down the tie rule.
    moveTo(&chart, QPointF(chart.xPosition(-35.5), plot.center().y()));
    EXPECT_EQ(chart.hoverX(), -40) << "halfway: the older sample";
    moveTo(&chart, QPointF(plot.left() - 3, plot.center().y()));
    EXPECT_FALSE(chart.hoverX()) << "over the axis labels";
    EXPECT_EQ(chart.readOut("a"), "0.4") << "the newest value while nothing is hovered";
}

TEST(TimeChart, ChipsHideAndShowTheirSeriesAndTheRightAxisMapsOntoTheDomain) {
    TimeChart chart;
    chart.resize(500, 200);
    std::set<std::string> hidden;
    std::vector<std::string> toggled;
    TimeChartInput input;
    input.range = 60;
    input.domain = ChartDomain{0, 1};
    input.rightAxis = ChartRightAxis{120, [](double value) { return QString::number(value); }};
    auto temperature = series("temperature", {{0, 60}});
    temperature.onRightAxis = true;
    input.series = {series("load", {{-1, 0.2}, {0, 0.25}}, ChartSeries::Style::area), temperature};
    // The callback only records the id. The chart's hidden set changes when the test hands it back
    // through setInput, so the caller owns that state.
    input.toggle = [&](const std::string& id) { toggled.push_back(id); };
    chart.setInput(input);
    EXPECT_DOUBLE_EQ(chart.yPosition(0.5), chart.plotFrame().center().y()) << "60 of 120 sits at half the height";

    vuzavo::testing::click(&chart, chart.chipRect("temperature").center().toPoint());
    EXPECT_EQ(toggled, (std::vector<std::string>{"temperature"}));
    input.hidden = {"temperature"};
    chart.setInput(input);
    EXPECT_FALSE(chart.chipRect("temperature").isEmpty()) << "a hidden series keeps its chip";
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // DrawChildren without DrawWindowBackground leaves the black fill in place, so any blue found
    // below was painted by the chart.
    chart.render(&image, {}, {}, QWidget::DrawChildren);
    // The load's area stands under its line; above it the plot stays dark.
    const int x = int(chart.xPosition(-0.5));
    // At -0.5 the load line is halfway between 0.2 and 0.25, about 0.225. The level 0.1 is
    // therefore inside the area and 0.7 well above it.
    EXPECT_GT(image.pixelColor(x, int(chart.yPosition(0.1))).blue(), 20);
    EXPECT_EQ(image.pixelColor(x, int(chart.yPosition(0.7))).blue(), 0) << "between two grid lines";

    // Without a toggle the legend only reads.
    input.toggle = nullptr;
    chart.setInput(input);
    vuzavo::testing::click(&chart, chart.chipRect("load").center().toPoint());
    EXPECT_EQ(toggled.size(), 1u);
}

TEST(TimeChart, WithoutAFixedDomainTheScaleFitsMirroredTraffic) {
    TimeChart chart;
    chart.resize(400, 180);
    TimeChartInput input;
    input.range = 300;
    input.series = {series("down", {{-2, 730}, {0, 1900}}, ChartSeries::Style::area),
                    series("up", {{-2, -410}, {0, -80}}, ChartSeries::Style::area)};
    chart.setInput(input);
    // The data spans -410 to 1900, and both ends are widened outward to round values.
    EXPECT_EQ(chart.shownDomain(), (ChartDomain{-500, 2000}));
    EXPECT_GT(chart.yPosition(-410), chart.yPosition(0)) << "uploads below the zero line";
}

TEST(ChartRaster, AreasLinesAndDashesCoverTheirPixelsOnce) {
    ChartRaster raster;
    raster.begin(QSize(100, 50), QRect(0, 0, 90, 50));
    const QImage& image = raster.image();
    // An area between y 10 and 30 over x 5...50, red at its top and clear at its bottom.
    raster.area({{5, 10}, {50, 10}}, {{5, 30}, {50, 30}}, QColor(255, 0, 0), 10, QColor(255, 0, 0, 0), 30);
    // Row 10 is sampled at y 10.5, which is 0.5 / 20 of the way down the fade: 255 * 0.975 is
    // about 249. Row 20 is sampled at 20.5, giving 255 * 0.475, about 121.
    EXPECT_EQ(image.pixelColor(20, 10).alpha(), 249) << "the top row, taken at its centre";
    EXPECT_NEAR(image.pixelColor(20, 20).alpha(), 121, 2);
    // The far edges are exclusive: x 50 and y 30 stay clear, so adjoining areas would not paint a
    // shared pixel twice.
    for (QPoint outside : {QPoint(20, 9), QPoint(20, 30), QPoint(4, 20), QPoint(50, 20)})
        EXPECT_EQ(image.pixel(outside), 0u) << outside.x() << "," << outside.y();

    // A hairline through a joint: every pixel of its row covered once, none beside it.
    raster.line({{0, 40.5}, {30.5, 40.5}, {95, 40.5}}, QColor(0, 0, 255));
    // The joint at 30.5 falls inside pixel 30. Blending both segments there, or leaving a gap at
    // 31, would break the exact colour match.
    for (int x : {0, 30, 31, 60}) EXPECT_EQ(image.pixelColor(x, 40), QColor(0, 0, 255)) << x;
    EXPECT_EQ(image.pixel(20, 39), 0u);
    EXPECT_EQ(image.pixel(20, 41), 0u);
    EXPECT_EQ(image.pixel(92, 40), 0u) << "outside the clip";
    // Half a pixel off: two rows at half strength; a band 1.6 tall covers the row below more.
    raster.line({{0, 44}, {20, 44}}, QColor(0, 255, 0));
    EXPECT_NEAR(image.pixelColor(10, 43).alpha(), 128, 1);
    EXPECT_NEAR(image.pixelColor(10, 44).alpha(), 128, 1);
    raster.line({{0, 47.5}, {20, 47.5}}, QColor(0, 255, 0), 1.6);
    EXPECT_EQ(image.pixelColor(10, 47).alpha(), 255);
    // 153 is 0.6 of 255: the whole extra 0.6 of thickness lands on row 48. A band centred on 47.5
    // would put only 0.3 there.
    EXPECT_NEAR(image.pixelColor(10, 48).alpha(), 153, 1);

    // Dashes of 4 on and 3 off along the line; a point that is no number breaks the line.
    raster.begin(QSize(40, 10), QRect(0, 0, 40, 10));
    raster.line({{0, 2.5}, {21, 2.5}}, QColor(255, 255, 255), 1, 4, 3);
    std::string dashes;
    for (int x = 0; x < 14; ++x) dashes += raster.image().pixel(x, 2) ? '#' : '.';
    EXPECT_EQ(dashes, "####...####...");
    raster.line({{0, 6.5}, {10, 6.5}, {NAN, 6.5}, {30, 6.5}, {39, 6.5}}, QColor(255, 255, 255));
    EXPECT_NE(raster.image().pixel(5, 6), 0u);
    EXPECT_EQ(raster.image().pixel(20, 6), 0u);
    EXPECT_NE(raster.image().pixel(35, 6), 0u);
    // A steep line covers one pixel per row.
    raster.line({{2.5, 0}, {2.5, 10}}, QColor(255, 255, 255));
    EXPECT_NE(raster.image().pixel(2, 5), 0u);
    EXPECT_EQ(raster.image().pixel(1, 5), 0u);
    EXPECT_EQ(raster.image().pixel(3, 5), 0u);
}

TEST(CoreHeatmap, DrawsOneCellPerBusyCoreAndSampleFromItsPicture) {
    CoreHeatmap map(0, 0);
    map.resize(600, 220);
    std::vector<HeatSample> samples;
    // Samples run from -600 to -0.6 in steps of 0.6 s, filling the 600 s range.
    for (int j = 0; j < 1000; ++j) {
        HeatSample sample{-600 + j * 0.6, std::vector<float>(20, 0.5f)};
        sample.cores[0] = 0.01f; // idle: skipped
        samples.push_back(sample);
    }
    map.setSamples(samples, 600);
    QImage image(map.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        map.draw(painter, map.size());
    }
    // The count is of cells, not pixels: 1000 samples share at most 600 pixels of width. Each
    // sample adds 19 cells, the newest included.
    EXPECT_EQ(map.cellsDrawn(), 1000 * 19);
    // A busy cell near the right edge is violet; the idle core's row shows only its track.
    QColor busy = image.pixelColor(590, int(220.0 / 20 * 5 + 2));
    EXPECT_GT(busy.blue(), busy.green());
    map.setSamples({samples.front()}, 600);
    QImage single(map.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&single);
    map.draw(painter, map.size());
    // The count belongs to the latest draw and does not add up over calls.
    EXPECT_EQ(map.cellsDrawn(), 0) << "one sample: labels and tracks only";
}

TEST(DetailViews, StatCardStripAndTheFlowLayout) {
    DetailStat stat;
    stat.resize(120, DetailStat::tileHeight);
    stat.set("Peak", "90%", QString("max 1.2 GB/s"), Qt::magenta);
    EXPECT_EQ(stat.height(), 66);
    EXPECT_TRUE(stat.accessibleName().contains("90%"));
    QImage image(stat.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    stat.render(&image);

    auto* content = new QWidget;
    DetailCard untitled({}, {}, Qt::cyan, content);
    untitled.resize(200, 100);
    // The card is never shown, so the layout has to be activated by hand before the content's
    // geometry is valid.
    untitled.layout()->activate();
    EXPECT_EQ(content->geometry(), QRect(12, 12, 176, 76)) << "no header: only the content, inset by 12";

    StateStrip strip;
    strip.resize(300, 6);
    strip.setSamples({{-60, 0}, {-30, 3}}, 60);
    QImage band(strip.size(), QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::black);
    strip.render(&band);
    // 300 pixels for 60 s is 5 per second. Pixel 200 stands for -20 s, after the change at -30, so
    // the last level must hold up to the right edge.
    QColor hot = band.pixelColor(200, 3);
    EXPECT_GT(hot.red(), 200) << "level 3 is red";

    // The legend's flow as a layout of widgets: rows wrap at the width given.
    QWidget holder;
    auto* flow = new ProtectionFlow(6, &holder);
    for (int index = 0; index < 3; ++index) {
        auto* item = new QWidget;
        item->setFixedSize(60, 16);
        flow->addWidget(item);
    }
    // Three items and two gaps need 3 * 60 + 2 * 6 = 192, which fits in 200. At 130 only two fit
    // (126), and the third wraps: 16 + 6 + 16 = 38 high, with the second row at y 22.
    EXPECT_EQ(flow->heightForWidth(200), 16);
    EXPECT_EQ(flow->heightForWidth(130), 38);
    flow->setGeometry(QRect(0, 0, 130, 38));
    EXPECT_EQ(flow->itemAt(2)->geometry().topLeft(), QPoint(0, 22));
}
