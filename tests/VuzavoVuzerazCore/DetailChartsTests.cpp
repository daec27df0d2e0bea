/*
 * Checks the arithmetic behind the monitor's detail charts and the launch variables that open
 * them. Chart x values are seconds relative to now, so samples sit at or below 0, and the axis
 * labels, stacking, hover lookup, heatmap and state strip are tested on such values with plain
 * numbers and no window. The hook tests put variables into a LaunchHooks, pass it through
 * MonitorHooks::from and look at the detail part of the result. Some of them also read the
 * captured log, because a refused range has to leave one line there while a value that is no
 * number leaves none.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Monitor/ChartSeries.h"
#include "VuzavoVuzeraz/Monitor/ChartTime.h"
#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "tests/VuzavoVuzerazCore/EnglishLocale.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

using vuzavo::test::english;
// This is U+2212, the typographic minus. The labels are compared character for character, so an
// ASCII hyphen here would fail the tests.
const QString minus = QStringLiteral("\u2212");

// Points must be given oldest first, as the callers do. The last argument moves the series to the
// right axis, which matters only when plot() is also given a ChartRightAxis.
ChartSeries series(std::string id, ChartSeries::Style style, std::vector<ChartPoint> points, bool right = false) {
    ChartSeries made;
    made.id = std::move(id);
    made.style = style;
    made.points = std::move(points);
    made.onRightAxis = right;
    return made;
}

// Fills the variables straight into the struct instead of setting them in the process environment,
// so one case leaves nothing behind for the next.
LaunchHooks hooksWith(std::map<std::string, std::string> variables) {
    LaunchHooks hooks;
    for (auto& [name, value] : variables) hooks.variables.emplace(name, value);
    return hooks;
}

} // namespace

TEST(ChartTime, AxisLabelsFollowTheRange) {
    std::vector<QString> labels;
    // The step grows with the range: 60 s is marked every 15 s, 600 s every 120 s and 300 s every
    // 60 s. Marks count up from the left edge, -range, which is why 130 gives -130, -70, -10 and
    // no mark at 0.
    for (double mark : ChartCore::timeMarks(60)) labels.push_back(ChartTime::label(mark, 60, english));
    EXPECT_EQ(labels, (std::vector<QString>{minus + "60 s", minus + "45 s", minus + "30 s", minus + "15 s",
                                            text("monitor.now")}));
    labels.clear();
    for (double mark : ChartCore::timeMarks(600)) labels.push_back(ChartTime::label(mark, 600, english));
    EXPECT_EQ(labels, (std::vector<QString>{minus + "10 min", minus + "8 min", minus + "6 min", minus + "4 min",
                                            minus + "2 min", text("monitor.now")}));
    EXPECT_EQ(ChartCore::timeMarks(300), (std::vector<double>{-300, -240, -180, -120, -60, 0}));
    // A range that is no whole number of steps stops short of 0.
    EXPECT_EQ(ChartCore::timeMarks(130), (std::vector<double>{-130, -70, -10}));
    // However long the range, the marks stay few.
    for (double range : {3600.0, 1e9, 1e308}) EXPECT_LE(ChartCore::timeMarks(range).size(), 17u) << range;
    // At a range of 600 the label is in minutes: 450 / 60 = 7.5. The decimal sign comes from the
    // locale, so German gives a comma.
    EXPECT_EQ(ChartTime::label(-450, 600, english), minus + "7.5 min");
    EXPECT_EQ(ChartTime::label(-450, 600, QLocale(QLocale::German)), minus + "7,5 min");
    // A mark within rounding distance of 0 reads as now, not as 0 s.
    EXPECT_EQ(ChartTime::label(-0.4, 60, english), text("monitor.now"));
    // Shows that the key resolves to a real text. Otherwise the comparisons above could match two
    // unresolved keys.
    EXPECT_NE(text("monitor.now"), "monitor.now");
}

TEST(ChartTime, ExactReadOut) {
    // The seconds are rounded before the format is chosen: 59.6 becomes 60 and switches to minutes
    // as 1:00, while 59.4 becomes 59 and stays in seconds.
    EXPECT_EQ(ChartTime::exact(-59.6), minus + "1:00");
    EXPECT_EQ(ChartTime::exact(-59.4), minus + "59 s");
    EXPECT_EQ(ChartTime::exact(-65), minus + "1:05");
    EXPECT_EQ(ChartTime::exact(-30), minus + "30 s");
    EXPECT_EQ(ChartTime::exact(0), minus + "0 s");
    // A NaN position reads like 0 instead of reaching the text, and 0 itself keeps the minus sign.
    EXPECT_EQ(ChartTime::exact(std::nan("")), minus + "0 s");
    EXPECT_EQ(ChartTime::placeholder(), minus + "0:00");
}

TEST(ChartCore, StacksAreasByIndexAndMapsTheRightAxis) {
    auto system = series("system", ChartSeries::Style::area, {{-2, 0.1}, {-1, 0.2}});
    auto line = series("line", ChartSeries::Style::line, {{-2, 0.5}, {-1, 0.6}});
    auto user = series("user", ChartSeries::Style::area, {{-2, 0.3}, {-1, 0.4}});
    auto other = series("other", ChartSeries::Style::area, {{-1, 0.7}});
    // Areas stack on the previous area with the same number of points, matched by index and not by
    // time. The line between system and user neither moves nor breaks the stack. The last series
    // has one point against two, so its base goes back to 0.
    auto plotted = ChartCore::plot({&system, &line, &user, &other}, true, ChartDomain{0, 1}, nullptr);
    ASSERT_EQ(plotted.size(), 4u);
    EXPECT_EQ(plotted[0].points, (std::vector<ChartCore::PlottedPoint>{{-2, 0, 0.1}, {-1, 0, 0.2}}));
    EXPECT_EQ(plotted[1].points, (std::vector<ChartCore::PlottedPoint>{{-2, 0, 0.5}, {-1, 0, 0.6}})) << "a line stays";
    EXPECT_DOUBLE_EQ(plotted[2].points[1].low, 0.2);
    // This is 0.2 + 0.4 in doubles: the lower edge is system's second value and the height is
    // user's.
    EXPECT_DOUBLE_EQ(plotted[2].points[1].high, 0.6000000000000001);
    EXPECT_EQ(plotted[3].points, (std::vector<ChartCore::PlottedPoint>{{-1, 0, 0.7}})) << "another count restarts";

    // A right-axis limit of 120 on 0...1 plots 60 at 0.5; without a domain it stays unmapped.
    auto temperature = series("temperature", ChartSeries::Style::line, {{0, 60}}, true);
    ChartRightAxis axis{120, {}};
    EXPECT_DOUBLE_EQ(ChartCore::plot({&temperature}, false, ChartDomain{0, 1}, &axis)[0].points[0].high, 0.5);
    EXPECT_DOUBLE_EQ(ChartCore::plot({&temperature}, false, std::nullopt, &axis)[0].points[0].high, 60);
    // Each pair holds the position on the left domain first and the right-axis value second. The
    // middle mark is 60 of 120, which lies at 0.5 on 0...1.
    auto marks = ChartCore::rightMarks({0, 1}, 120);
    std::vector<double> values;
    for (auto& mark : marks) values.push_back(mark.second);
    EXPECT_EQ(values, (std::vector<double>{0, 30, 60, 90, 120}));
    EXPECT_DOUBLE_EQ(marks[2].first, 0.5);
}

TEST(ChartCore, NearestPrefersTheOlderOfTwoAndTheNewestWithoutHover) {
    std::vector<ChartPoint> points{{-4, 1}, {-2, 2}, {0, 3}};
    EXPECT_EQ(ChartCore::nearest(points, std::nullopt)->y, 3);
    EXPECT_EQ(ChartCore::nearest(points, -3)->y, 1) << "halfway: the older sample";
    // -1.2 is 0.8 away from -2 and 1.2 away from 0, so the sample at -2 wins. A position far left
    // of the data, as in the next check, ends at the oldest sample.
    EXPECT_EQ(ChartCore::nearest(points, -1.2)->y, 2);
    EXPECT_EQ(ChartCore::nearest(points, -100)->y, 1);
    // With no points there is nothing to return, so callers must test the result before they
    // dereference it.
    EXPECT_FALSE(ChartCore::nearest({}, -1));
}

TEST(ChartCore, ValueMarksAndTheFittedDomain) {
    // The odd 0.6000000000000001 is 3 * 0.2 in doubles. The comparison is exact, so a mark
    // computed by another route could fail here.
    EXPECT_EQ(ChartCore::valueMarks({0, 1}), (std::vector<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}));
    auto down = series("down", ChartSeries::Style::area, {{-1, 730}, {0, 1900}});
    auto up = series("up", ChartSeries::Style::area, {{-1, -410}, {0, -80}});
    // The values reach from -410 to 1900, and the domain is widened to the round ends -500 and
    // 2000. With nothing plotted it falls back to 0...1, so it has a height to divide by.
    auto domain = ChartCore::automaticDomain(ChartCore::plot({&down, &up}, false, std::nullopt, nullptr));
    EXPECT_EQ(domain, (ChartDomain{-500, 2000}));
    EXPECT_EQ(ChartCore::automaticDomain({}), (ChartDomain{0, 1}));
}

TEST(CoreHeatmapLayout, RowsLabelsCellsAndHeat) {
    auto rows = CoreHeatmapLayout::rows(100, 24);
    EXPECT_EQ(rows.gap, 1);
    // 24 rows have 23 gaps of 1, which leaves 77 / 24, about 3.2, for a row. The label size is
    // still 6, more than the row's height.
    EXPECT_NEAR(rows.height, (100 - 23) / 24.0, 1e-9);
    EXPECT_EQ(CoreHeatmapLayout::labelSize(rows.height), 6);
    EXPECT_EQ(CoreHeatmapLayout::rows(100, 20).gap, 2);

    // The arguments are index, core count, efficiency cores and performance cores. The E and P
    // names need the two kinds to add up to the count: 4 + 6 = 10 does. With 12 cores it does not,
    // so index 11 is plainly "12" and no core counts as an efficiency core.
    EXPECT_EQ(CoreHeatmapLayout::label(0, 10, 4, 6), "E1");
    EXPECT_EQ(CoreHeatmapLayout::label(3, 10, 4, 6), "E4");
    EXPECT_EQ(CoreHeatmapLayout::label(4, 10, 4, 6), "P1");
    EXPECT_TRUE(CoreHeatmapLayout::efficiency(3, 10, 4, 6));
    EXPECT_FALSE(CoreHeatmapLayout::efficiency(4, 10, 4, 6));
    EXPECT_EQ(CoreHeatmapLayout::label(11, 12, 4, 6), "12");
    EXPECT_FALSE(CoreHeatmapLayout::efficiency(0, 12, 4, 6));

    // The oldest sample starts at the plot's left edge, the newest at the canvas's right edge.
    EXPECT_EQ(CoreHeatmapLayout::cell(-60, -59, 60, 326), (CoreHeatmapLayout::Span{26, 5.5}));
    // The plot runs from 26 to 326, so 60 s over 300 points is 5 points a second. A one second
    // cell is 5 wide plus an overlap of 0.5.
    EXPECT_EQ(CoreHeatmapLayout::cell(0, 1, 60, 326)->x, 326);
    EXPECT_FALSE(CoreHeatmapLayout::cell(-70, -65, 60, 326)) << "wholly left of the plot";
    EXPECT_EQ(CoreHeatmapLayout::cell(-61, -60, 60, 326)->x, 26) << "raised to the plot's edge";
    // The ten seconds between the two samples are cut to 3, which gives 15 + 0.5. A pause in
    // sampling therefore does not smear one value across the plot.
    EXPECT_NEAR(CoreHeatmapLayout::cell(-30, -20, 60, 326)->width, 300 * 3 / 60.0 + 0.5, 1e-9) << "gaps cut to 3 s";

    auto half = CoreHeatmapLayout::heat(0.5);
    EXPECT_NEAR(half.rgb.r, 0.56, 1e-9);
    EXPECT_NEAR(half.rgb.g, 0.36, 1e-9);
    EXPECT_NEAR(half.rgb.b, 1.0, 1e-9);
    EXPECT_NEAR(half.opacity, 0.59, 1e-9);
    // Loads above 1 take the colour of 1, and NaN takes the colour of 0, so a bad sample still
    // gives a drawable cell.
    EXPECT_EQ(CoreHeatmapLayout::heat(1.3), CoreHeatmapLayout::heat(1.0));
    EXPECT_NEAR(CoreHeatmapLayout::heat(1.0).rgb.g, 0.32, 1e-9);
    EXPECT_EQ(CoreHeatmapLayout::heat(std::nan("")), CoreHeatmapLayout::heat(0));
}

TEST(StateStripLayout, ColoursAndBands) {
    EXPECT_EQ(StateStripLayout::color(-1).rgb, Theme::mint);
    EXPECT_EQ(StateStripLayout::color(1).rgb, Theme::amber);
    EXPECT_EQ(StateStripLayout::color(2).rgb, Theme::magenta);
    // Levels from 3 upwards share one red, so a level beyond the known ones still has a colour.
    for (int level : {3, 4, 7}) EXPECT_EQ(StateStripLayout::color(level).rgb, (RGB{1.0, 0.27, 0.33}));
    // Same scale as the heatmap but without its 26 point margin: the strip starts at 0 and its 300
    // points are the full width.
    EXPECT_EQ(StateStripLayout::band(-60, -59, 60, 300), (CoreHeatmapLayout::Span{0, 5.5}));
}

TEST(MonitorDetailHooks, RangeIsTakenOnlyWhenTheHistoryHoldsIt) {
    // The capture must exist before MonitorHooks::from runs, since the lines are written while the
    // variables are read.
    daziru::platform::LogCapture log;
    auto hooks =
        MonitorHooks::from(hooksWith({{"DAZIRU_MONITOR_DETAIL", "battery"}, {"DAZIRU_MONITOR_DETAIL_RANGE", "600"}}))
            .detail;
    EXPECT_EQ(hooks.section, MonitorSection::battery);
    EXPECT_EQ(hooks.range, 600);
    EXPECT_TRUE(log.lines().empty());
    struct Case {
        const char* value;
        std::optional<double> range;
    };
    // 15 and 600 themselves are accepted, and 14.9 and 600.5 just outside them are refused. No
    // range means the value was refused, and then one log line is expected.
    for (auto [value, range] : {Case{"15", 15.0}, Case{"120", 120.0}, Case{"1e-300", std::nullopt},
                                Case{"14.9", std::nullopt}, Case{"600.5", std::nullopt}, Case{"1e308", std::nullopt}}) {
        log.clear();
        hooks = MonitorHooks::from(hooksWith({{"DAZIRU_MONITOR_DETAIL", "disk"}, {"DAZIRU_MONITOR_DETAIL_RANGE", value}}))
                    .detail;
        EXPECT_EQ(hooks.range, range) << value;
        EXPECT_EQ(log.linesStartingWith("monitor detail: range").size(), range ? 0u : 1u) << value;
    }

    // These read as numbers in form, so each is refused with a log line, unlike "ten" below. 1e999
    // is too large for a double.
    for (const char* bad : {"0", "-1", "nan", "inf", "-inf", "1e999"}) {
        log.clear();
        hooks = MonitorHooks::from(hooksWith({{"DAZIRU_MONITOR_DETAIL", "disk"}, {"DAZIRU_MONITOR_DETAIL_RANGE", bad}}))
                    .detail;
        EXPECT_FALSE(hooks.range) << bad;
        EXPECT_EQ(log.linesStartingWith("monitor detail: range").size(), 1u) << bad;
    }
    log.clear();
    hooks =
        MonitorHooks::from(hooksWith({{"DAZIRU_MONITOR_DETAIL", "x"}, {"DAZIRU_MONITOR_DETAIL_RANGE", "ten"}})).detail;
    EXPECT_EQ(hooks.section, MonitorSection::cpu) << "no raw value: the processor";
    EXPECT_FALSE(hooks.range);
    EXPECT_TRUE(log.lines().empty()) << "no number: the hook is off, silently";
    // An empty value still switches the hook on and gives the processor section. It is the
    // variable's presence that counts.
    EXPECT_EQ(MonitorHooks::from(hooksWith({{"DAZIRU_MONITOR_DETAIL", ""}})).detail.section, MonitorSection::cpu);
    EXPECT_EQ(MonitorHooks::from(hooksWith({{"DAZIRU_MONITOR_DETAIL_RANGE", "60"}})).detail, MonitorDetailHooks{})
        << "nothing without the detail hook";
}

TEST(MonitorDetailHooks, DelaysAndTheChartPreset) {
    auto hooks = MonitorHooks::from(hooksWith({{"DAZIRU_MONITOR_DETAIL", "cpu"},
                                               {"DAZIRU_MONITOR_DETAIL_CYCLE", "1"},
                                               {"DAZIRU_MONITOR_DETAIL_ESC", "0.5"},
                                               {"DAZIRU_CHART_HOVER", "30"}}))
                     .detail;
    EXPECT_EQ(hooks.cycle, 1);
    EXPECT_EQ(hooks.escape, 0.5);
    // The variable gives seconds before now, and the hook stores the chart's x value, hence the
    // changed sign.
    EXPECT_EQ(hooks.chartHover, -30);
    // The panel's shows schedule their Escape too; the preset holds for every chart.
    auto bare =
        MonitorHooks::from(hooksWith({{"DAZIRU_MONITOR_DETAIL_ESC", "2"}, {"DAZIRU_CHART_HOVER", "nan"}})).detail;
    EXPECT_EQ(bare.escape, 2);
    EXPECT_FALSE(bare.chartHover);
    EXPECT_FALSE(bare.section);

    EXPECT_EQ(MonitorDetailHooks::delayMilliseconds(0.5), 500);
    // Fractions of a millisecond are cut, not rounded: 1000.9 gives 1000. Negative and NaN delays
    // become 0, and infinity becomes the largest int, because converting such doubles to int
    // directly is undefined.
    EXPECT_EQ(MonitorDetailHooks::delayMilliseconds(1.0009), 1000);
    EXPECT_EQ(MonitorDetailHooks::delayMilliseconds(-3), 0);
    EXPECT_EQ(MonitorDetailHooks::delayMilliseconds(std::nan("")), 0);
    EXPECT_EQ(MonitorDetailHooks::delayMilliseconds(INFINITY), std::numeric_limits<int>::max());
    EXPECT_FALSE(MonitorHooks::number(""));
    // The whole text has to be a number, so trailing characters make it no number at all and not
    // 1.
    EXPECT_FALSE(MonitorHooks::number("1s"));
    EXPECT_EQ(MonitorHooks::number("2.5"), 2.5);
}
