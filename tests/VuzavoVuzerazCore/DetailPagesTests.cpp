/*
 * Builds the monitor's detail pages from hand-made samples and checks the texts, series and
 * heights they carry. Histories of MonitorPoint and ThermalPoint go through DetailData::cut, which
 * takes the window in seconds and places the newest sample at x = 0. The page functions combine
 * that data with a Live, a set of pointers to the current snapshot, thermal data and session
 * totals. Because Live holds pointers, the tests change a snapshot in place and build the page
 * again to see the effect. A value that is missing shows as a dash, and texts are formatted with
 * the English locale so that they can be compared exactly.
 */
#include "VuzavoVuzeraz/Monitor/DetailPages.h"
#include "VuzavoVuzeraz/Monitor/MonitorFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "tests/VuzavoVuzerazCore/EnglishLocale.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::DetailPages;

namespace {

using vuzavo::test::english;
// An en dash, U+2013, is what the pages show for a missing value. It is neither a hyphen nor the
// minus sign used in time labels.
const QString dash = QStringLiteral("\u2013");

// Splits the load 70 to 30 between user and system. With 0.9 this gives the 63% and 27% that the
// processor page is checked for.
MonitorPoint point(double time, double cpu = 0.5) {
    MonitorPoint made;
    made.time = time;
    made.cpu = cpu;
    made.user = cpu * 0.7;
    made.system = cpu * 0.3;
    return made;
}

// The count() test comes first because operator[] on the map would add a cpu group of 0 degrees to
// a point that has none. The lookup uses made.groups, since the parameter has been moved from by
// then.
ThermalPoint thermalPoint(double time, std::map<ThermalGroup, double> groups,
                          std::optional<double> peak = std::nullopt) {
    ThermalPoint made;
    made.time = time;
    made.groups = std::move(groups);
    made.cpuPeak = peak;
    if (made.groups.count(ThermalGroup::cpu)) made.cpu = made.groups[ThermalGroup::cpu];
    return made;
}

std::vector<QString> values(const std::vector<Tile>& tiles) {
    std::vector<QString> out;
    for (auto& tile : tiles) out.push_back(tile.value);
    return out;
}

// Keeps the order of the series, which the tests check along with the names: areas stack in that
// order.
std::vector<std::string> ids(const TimeChartInput& chart) {
    std::vector<std::string> out;
    for (auto& series : chart.series) out.push_back(series.id);
    return out;
}

} // namespace

TEST(DetailPages, TextsOfThePages) {
    EXPECT_EQ(fanAxis(950, english), "950");
    // Below 1000 the fraction is cut, not rounded, so 999.9 does not turn into a "1000" beside
    // labels written with k.
    EXPECT_EQ(fanAxis(999.9, english), "999");
    EXPECT_EQ(fanAxis(1500, english), "1.5k");
    EXPECT_EQ(fanAxis(2000, english), "2k");
    // Halves round away from zero: 41.25 gives 41.3 here, and -12.5 gives -13 below.
    EXPECT_EQ(temperature(41.25, english), QStringLiteral("41.3 \u00b0C"));
    EXPECT_EQ(temperature(std::nullopt, english), dash);
    EXPECT_EQ(gibibytes(2.46, english), "2.5 GiB");
    // A whole number drops its decimal, so 4 is not written as 4.0.
    EXPECT_EQ(gibibytes(4, english), "4 GiB");
    EXPECT_EQ(whole(-12.5, " W"), "-13 W");
    EXPECT_EQ(rateText(-2'000'000, english), MonitorFormat::rate(2'000'000, english))
        << "a write drawn below zero reads positive";
}

TEST(DetailPages, SidebarListsWhatThisMachineHasAndItsLiveValues) {
    SystemSnapshot snapshot;
    ThermalData thermal;
    // With no readings at all these four sections remain. The others need some sign that the
    // machine has the hardware.
    auto sections = visibleSections(snapshot, thermal, {});
    EXPECT_EQ(sections, (std::vector<MonitorSection>{MonitorSection::cpu, MonitorSection::memory, MonitorSection::disk,
                                                     MonitorSection::network}));
    thermal.gpuLoad = 0.3;
    MonitorPoint charged = point(10);
    charged.battery = 80;
    // One graphics load in the thermal data and one battery charge in the history bring the list
    // from four to seven, although the snapshot itself still has no battery.
    sections = visibleSections(snapshot, thermal, {charged});
    EXPECT_EQ(sections.size(), 7u);

    DetailData empty;
    for (auto section : {MonitorSection::cpu, MonitorSection::memory, MonitorSection::disk, MonitorSection::battery})
        EXPECT_EQ(liveValue(section, empty, ThermalData{}, english), dash);
    // The arrow stays in front of the dash, so the network entry keeps its form while there is no
    // rate.
    EXPECT_EQ(liveValue(MonitorSection::network, empty, ThermalData{}, english), QStringLiteral("\u2193 ") + dash);
    EXPECT_EQ(liveValue(MonitorSection::temperature, empty, ThermalData{}, english), dash);
    // The graphics load comes from the current thermal data and not from the history, which is why
    // it shows even with empty detail data.
    EXPECT_EQ(liveValue(MonitorSection::gpu, empty, thermal, english), "30%");
    auto data = DetailData::cut({charged}, {}, 300);
    // The battery charge is already a percentage, 80, while the processor load is a fraction, 0.5.
    // Both end up as percent texts.
    EXPECT_EQ(liveValue(MonitorSection::battery, data, thermal, english), "80%");
    EXPECT_EQ(liveValue(MonitorSection::cpu, data, thermal, english), "50%");
}

TEST(DetailPages, ProcessorPage) {
    SystemSnapshot snapshot;
    // Live keeps the address of the snapshot, so the load average set further down is seen by the
    // next page without a new Live. The snapshot has to outlive it.
    Live live{&snapshot};
    auto page = cpu(DetailData::cut({}, {}, 300), live, english);
    // There are five tiles here and six below: the load average gets a tile when the snapshot has
    // one, and is left out instead of shown as a dash.
    EXPECT_EQ(values(page.tiles), (std::vector<QString>(5, dash))) << "no history, no load average";
    EXPECT_EQ(page.coresHeight, 110);
    EXPECT_EQ(ids(page.chart), (std::vector<std::string>{"system", "user"}));
    EXPECT_TRUE(page.chart.stacked);

    snapshot.loadAverage = {1.52, 1.31, 1.2};
    std::vector<MonitorPoint> history{point(100, 0.2), point(101, 0.4), point(102, 0.9)};
    for (auto& entry : history) entry.cores.assign(8, 0.5f);
    page = cpu(DetailData::cut(history, {}, 300), live, english);
    // From 0.2, 0.4 and 0.9 come the current 90%, the mean 1.5 / 3 = 50% and the peak 90%. User
    // and system are taken from the newest point.
    EXPECT_EQ(values(page.tiles), (std::vector<QString>{"90%", "50%", "90%", "63%", "27%",
                                                        QStringLiteral("1.52 \u00b7 1.31 \u00b7 1.20")}));
    EXPECT_EQ(page.tiles.back().minimumWidth, 150);
    EXPECT_EQ(page.coresHeight, 126);
    EXPECT_EQ(page.chart.series[1].points.back().x, 0);
    // Times 100 to 102 become -2 to 0, counted back from the newest sample.
    EXPECT_EQ(page.heat.front().x, -2);
    for (auto& entry : history) entry.cores.assign(20, 0.5f);
    // The height of the core card follows the number of cores: 110 with none, 126 with 8 and 220
    // with 20.
    EXPECT_EQ(cpu(DetailData::cut(history, {}, 300), live, english).coresHeight, 220);
}

TEST(DetailPages, MemoryPageAndItsPressure) {
    // The made-up machine keeps the words of the machine it imitates.
    SystemSnapshot snapshot;
    snapshot.memory.total = 512u << 20;
    // The last flag marks the made-up machine and selects the wired, compressed and app wording.
    // The next test leaves it out and gets used and cached.
    Live live{&snapshot, nullptr, nullptr, true};
    auto page = memory(DetailData::cut({}, {}, 300), live, english);
    EXPECT_EQ(page.tiles[0].value, MonitorFormat::compact(0, true, english)) << "the formatted zero, not a dash";
    EXPECT_EQ(page.tiles[0].note, text("monitor.ofTotal", {MonitorFormat::compact(512 << 20, true, english)}));
    // The total is half a gibibyte, and the upper end of the axis is still 1.
    EXPECT_EQ(page.chart.domain, (ChartDomain{0, 1})) << "under a gibibyte";
    EXPECT_EQ(page.pressure, text("monitor.thermalNominal"));
    EXPECT_EQ(page.pressureTint, StateStripLayout::color(0));

    MonitorPoint critical = point(50);
    critical.pressure = 2;
    critical.memoryApp = 3.0 * (1 << 30);
    page = memory(DetailData::cut({point(49), critical}, {}, 60), live, english);
    EXPECT_EQ(page.pressure, text("monitor.thermalCritical"));
    // Two scales meet here: pressure 2 becomes level 3 in the strip, while the tint of the card is
    // looked up with the 2 itself.
    EXPECT_EQ(page.strip.back().level, 3);
    EXPECT_EQ(page.pressureTint, StateStripLayout::color(2));
    EXPECT_EQ(ids(page.chart), (std::vector<std::string>{"wired", "compressed", "app", "cached"}));
    // The chart is drawn in gibibytes, so 3 * 2^30 bytes plot as 3.0. The series' own format turns
    // the plotted number back into bytes for its text, as the next check shows.
    EXPECT_DOUBLE_EQ(page.chart.series[2].points.back().y, 3.0);
    EXPECT_EQ(page.chart.series[2].format(3.0), MonitorFormat::compact(3LL << 30, true, english));
    // The label names the window of 60 s and not the oldest sample, which is just one second old.
    EXPECT_EQ(page.stripStart, QStringLiteral("\u221260 s"));
}

TEST(DetailPages, ThisMachinesMemoryInItsOwnWords) {
    // /proc/meminfo's words: used, cache, available and swap; no pressure card, and no swap card
    // on a machine without swap.
    SystemSnapshot snapshot;
    snapshot.memory.total = 8ull << 30;
    snapshot.memory.used = 3ull << 30;
    MonitorPoint now = point(10);
    // App, wired and compressed add up to 2 + 0.5 + 0.5 = 3 GiB, the same as the snapshot's used
    // figure. The chart shows a single used series in place of the three.
    now.memoryApp = 2.0 * (1 << 30);
    now.memoryWired = 0.5 * (1 << 30);
    now.memoryCompressed = 0.5 * (1 << 30);
    now.memoryCached = 4.0 * (1 << 30);
    Live live{&snapshot};
    auto page = memory(DetailData::cut({now}, {}, 300), live, english);
    std::vector<QString> titles;
    for (auto& tile : page.tiles) titles.push_back(tile.title);
    EXPECT_EQ(titles, (std::vector<QString>{text("monitor.memUsed"), text("monitor.memCache"), text("monitor.memAvailable")}));
    EXPECT_EQ(page.tiles[0].value, MonitorFormat::compact(3ll << 30, true, english));
    // Available is total less used, 8 - 3 = 5 GiB.
    EXPECT_EQ(page.tiles[2].value, MonitorFormat::compact(5ll << 30, true, english));
    EXPECT_EQ(ids(page.chart), (std::vector<std::string>{"used", "cached"}));
    EXPECT_FALSE(page.hasSwap);
    EXPECT_FALSE(page.hasPressure);
    for (const QString& word : {text("monitor.memWired"), text("monitor.memCompressed"), text("monitor.memPressure")})
        EXPECT_EQ(std::count(titles.begin(), titles.end(), word), 0) << word.toStdString();

    // A swap total is enough for the card, even with no swap in use.
    snapshot.memory.swapTotal = 2ull << 30;
    page = memory(DetailData::cut({now}, {}, 300), live, english);
    EXPECT_TRUE(page.hasSwap);
    EXPECT_EQ(page.tiles.back().title, text("monitor.memSwap"));
}

TEST(DetailPages, DiskAndNetworkPages) {
    SystemSnapshot snapshot;
    SessionTotals session{1000, 2000, 3000, 4000};
    Live live{&snapshot, nullptr, &session};
    // The figures of a volume are total, available and used. "a" is 900 / (900 + 100) = 0.9 and
    // keeps the normal colour, "b" is 0.91 and changes it, so the limit itself still counts as
    // normal. "c" has nothing to divide by and gives 0.
    auto disk = DetailPages::disk(DetailData::cut({}, {}, 300), live,
                                  {{"a", 1000, 100, 900}, {"b", 1000, 90, 910}, {"c", 0, 0, 0}, {"r", 1000, 410, 540}},
                                  english);
    EXPECT_EQ(disk.tiles[0].value, dash);
    EXPECT_EQ(disk.tiles[1].value, "0%") << "no total: nothing used";
    EXPECT_TRUE(disk.tiles[2].note->endsWith(dash));
    EXPECT_EQ(disk.volumes[0].tint.rgb, Theme::cyan) << "exactly 0.9 used";
    EXPECT_EQ(disk.volumes[1].tint.rgb, Theme::magenta);
    EXPECT_EQ(disk.volumes[2].used, 0);
    // 50 blocks reserved for the administrator: used / (used + available), as df shows it, not
    // 1 - available / total.
    EXPECT_DOUBLE_EQ(disk.volumes[3].used, 540.0 / 950);
    snapshot.disk = {1000, 410, 540};
    disk = DetailPages::disk(DetailData::cut({}, {}, 300), live, {}, english);
    // 540 / 950 is 56.8%, shown as 57%. Dividing by the total of 1000 would give 54%.
    EXPECT_EQ(disk.tiles[1].value, "57%");

    MonitorPoint busy = point(10);
    busy.diskWrite = 2'000'000;
    busy.netDown = 300;
    busy.netUp = 100;
    MonitorPoint calm = point(9);
    calm.netDown = 100;
    disk = DetailPages::disk(DetailData::cut({calm, busy}, {}, 300), live, {}, english);
    // Writes are stored negative so that they hang below the zero line. rateText drops the sign
    // again when the value is written out.
    EXPECT_EQ(disk.chart.series[1].points.back().y, -2'000'000);

    auto network = DetailPages::network(DetailData::cut({calm, busy}, {}, 300), live, english);
    // The mean of 100 and 300 is 200, and the next tile shows the peak, 300.
    EXPECT_EQ(network.tiles[0].note, QStringLiteral("\u2300 ") + rateText(200, english));
    EXPECT_EQ(network.tiles[1].value, QStringLiteral("\u2193 ") + rateText(300, english));
    EXPECT_EQ(network.tiles[4].value, QStringLiteral("\u2193 ") + byteText(1000, english));
    EXPECT_EQ(network.interfacesHeight, 0) << "no interfaces, no card";
    // One interface needs 70 and two more add 24 each, which makes 118. A fourth would need 142,
    // but the card stops at 132 however many follow.
    for (auto [count, height] : std::vector<std::pair<int, double>>{{1, 70}, {3, 118}, {4, 132}, {9, 132}}) {
        snapshot.network.interfaces.assign(std::size_t(count), InterfaceSample{"eth0", 1, 2});
        EXPECT_EQ(DetailPages::network(DetailData::cut({}, {}, 300), live, english).interfacesHeight, height) << count;
    }
}

TEST(DetailPages, GraphicsAndBatteryPages) {
    ThermalData thermal;
    thermal.gpuLoad = 0.35;
    thermal.gpuName = "Radeon";
    Live live{nullptr, &thermal};
    std::vector<ThermalPoint> history;
    for (auto [time, load] : std::vector<std::pair<double, double>>{{1, 0.2}, {2, 0.4}, {3, 0.9}}) {
        ThermalPoint entry;
        entry.time = time;
        entry.gpuLoad = load;
        history.push_back(entry);
    }
    auto gpu = DetailPages::gpu(DetailData::cut({}, history, 300), live, english);
    // The 35% is the live load, not the newest history entry of 0.9. The mean, 1.5 / 3 = 50%, and
    // the peak of 90% come from the history.
    EXPECT_EQ(values(gpu.tiles), (std::vector<QString>{"35%", "50%", "90%", "Radeon"}));
    EXPECT_EQ(gpu.tiles.back().minimumWidth, 170);
    EXPECT_EQ(ids(gpu.chart), (std::vector<std::string>{"load"})) << "no temperature: no right axis";
    EXPECT_FALSE(gpu.chart.rightAxis);
    // One temperature in the history is enough to add the second series and with it the right
    // axis.
    history.back().gpu = 60;
    gpu = DetailPages::gpu(DetailData::cut({}, history, 300), live, english);
    ASSERT_TRUE(gpu.chart.rightAxis);
    EXPECT_EQ(gpu.chart.rightAxis.limit, 120);
    EXPECT_EQ(gpu.chart.series[1].format(60), QStringLiteral("60.0 \u00b0C"));

    SystemSnapshot snapshot;
    Live none{&snapshot};
    auto battery = DetailPages::battery(DetailData::cut({}, {}, 300), none, english);
    EXPECT_EQ(values(battery.tiles), (std::vector<QString>(3, dash)));
    EXPECT_EQ(battery.tiles[1].note, text("monitor.noBattery")) << "no battery here, not 'on battery'";
    EXPECT_FALSE(battery.power);
    EXPECT_FALSE(battery.charge.emptyText.isEmpty());

    snapshot.battery = BatterySample{19, false, true, 1234, 0.87, -6.5, 12.25, 0};
    MonitorPoint last = point(5);
    last.battery = 19;
    last.batteryPower = -6.5;
    MonitorPoint early = point(1);
    early.systemPower = 10;
    battery = DetailPages::battery(DetailData::cut({early, last}, {}, 300), none, english);
    // The cycle count is grouped by the locale as 1,234, and the health fraction 0.87 is shown as
    // a percentage.
    EXPECT_EQ(values(battery.tiles), (std::vector<QString>{"19%", "-6.5 W", dash, "1,234", "87%"}))
        << "adapter 0: no tile";
    EXPECT_EQ(battery.tiles[1].note, text("monitor.pluggedIn"));
    ASSERT_TRUE(battery.power) << "power only in the oldest sample still shows the card";
    // Both flags are now true, and charging takes precedence over plugged in. With both cleared
    // below, the note says that the machine runs on battery.
    snapshot.battery->isCharging = true;
    EXPECT_EQ(DetailPages::battery(DetailData::cut({}, {}, 300), none, english).tiles[1].note,
              text("monitor.charging"));
    snapshot.battery->isCharging = snapshot.battery->isPluggedIn = false;
    EXPECT_EQ(DetailPages::battery(DetailData::cut({}, {}, 300), none, english).tiles[1].note,
              text("monitor.onBattery"));
}

TEST(DetailPages, ThermalDomainSeriesAndTiles) {
    using G = ThermalGroup;
    std::vector<ThermalPoint> history{thermalPoint(1, {{G::cpu, 40.5}, {G::ssd, 42}}, 44.9),
                                      thermalPoint(2, {{G::cpu, 43}}, 44)};
    EXPECT_EQ(thermalDomain(history, {G::cpu, G::ssd}, {}), (ChartDomain{30, 60}));
    // The last argument names hidden series. With all three hidden no reading is left to fit, so
    // the domain falls back to 20...80, the same as for an empty history.
    EXPECT_EQ(thermalDomain(history, {G::cpu, G::ssd}, {"cpu", "ssd", "cpuPeak"}), (ChartDomain{20, 80}));
    EXPECT_EQ(thermalDomain({}, {}, {}), (ChartDomain{20, 80}));
    EXPECT_EQ(thermalDomain(history, {G::cpu, G::ssd}, {"cpuPeak"}), (ChartDomain{30, 60}));

    ThermalData now;
    now.sensors = {{"a", "Core 0", G::cpu, 50}, {"b", "NVMe", G::ssd, 50}, {"c", "Core 1", G::cpu, 40}};
    now.fans = {{0, 1500}, {1, 950}};
    now.thermalState = 1;
    Live live{nullptr, &now};
    auto page = thermal(DetailData::cut({}, history, 300), live, {}, 2000.0, english);
    // Two sensors belong to the cpu group, but the group is listed once, in the order of its first
    // sensor.
    EXPECT_EQ(page.groups, (std::vector<G>{G::cpu, G::ssd}));
    // The peak follows its own group, and the fans come after the temperatures. The history points
    // set no fans, so fan0 and fan1 come from the live list.
    EXPECT_EQ(ids(page.chart), (std::vector<std::string>{"cpu", "cpuPeak", "ssd", "fan0", "fan1"}));
    EXPECT_TRUE(page.chart.series[3].onRightAxis);
    // The second fan is drawn at 0.6 opacity.
    EXPECT_EQ(page.chart.series[4].color.opacity, 0.6);
    ASSERT_TRUE(page.chart.rightAxis);
    EXPECT_EQ(page.chart.rightAxis.label(1500), "1.5k");
    std::vector<QString> titles;
    for (auto& tile : page.tiles) titles.push_back(tile.title);
    EXPECT_EQ(titles, (std::vector<QString>{groupTitle(G::cpu), groupTitle(G::ssd), text("monitor.hottest"),
                                            text("monitor.fans"), text("monitor.thermalPressure")}));
    EXPECT_EQ(page.tiles[2].note, groupTitle(G::cpu)) << "a tie: the first sensor's group";
    EXPECT_EQ(page.tiles[3].value, "1,500");
    EXPECT_EQ(page.tiles[4].value, text("monitor.thermalFair"));
    // Low and high are the extremes of the group's history, 40.5 and 43. Neither the live 50 nor
    // the separate peak of 44.9 enters them.
    EXPECT_EQ(page.rows[0].low, 40.5);
    EXPECT_EQ(page.rows[0].high, 43);
    EXPECT_TRUE(page.fanCurve);

    ThermalData quiet;
    Live still{nullptr, &quiet};
    page = thermal(DetailData::cut({}, {}, 300), still, {}, std::nullopt, english);
    EXPECT_TRUE(page.groups.empty());
    EXPECT_TRUE(page.chart.series.empty());
    EXPECT_EQ(page.chart.domain, (ChartDomain{20, 80}));
    EXPECT_FALSE(page.chart.rightAxis);
    EXPECT_FALSE(page.fanCurve);
    EXPECT_EQ(page.tiles[0].value, text("monitor.fanless"));
    // No thermal zone, no sensor: no pressure is claimed, and the strip stays empty.
    EXPECT_EQ(page.tiles[1].value, text("monitor.notReportedHere"));
    EXPECT_TRUE(page.strip.empty());
    EXPECT_FALSE(page.chart.emptyText.isEmpty()) << "a machine without sensors says so";
}

TEST(DetailPages, FanCurveAgesOverTheWindow) {
    std::vector<ThermalPoint> history;
    for (double time : {10.0, 10.5}) {
        ThermalPoint entry;
        entry.time = time;
        entry.cpu = 50 + time;
        entry.fans = {1000, 1200};
        history.push_back(entry);
    }
    ThermalPoint fanless;
    fanless.time = 10.2;
    fanless.cpu = 70;
    // Goes in the middle to keep the history in time order. It has a temperature but no fans, so
    // it gives no point on the curve.
    history.insert(history.begin() + 1, fanless);
    auto points = fanCurve(history);
    ASSERT_EQ(points.size(), 2u);
    // Age is the distance from the newest sample divided by the span, which is at least 1 s: 0.5 /
    // 1 = 0.5. Of the two fans' 1000 and 1200 the point carries 1200.
    EXPECT_EQ(points[0], (FanPoint{60, 1200, 0.5})) << "a span under a second counts as one";
    EXPECT_EQ(points[1].age, 0);
}
