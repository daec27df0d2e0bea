/*
 * Tests the monitor panel and its cards, from single text and scale functions up to the whole
 * MonitorView. Panel feeds snapshots and thermal readings into a MonitorModel by hand; the view
 * follows the model, and presses go back either into the model or out through MonitorActions,
 * which are recorded in calls and sections. Two clocks are at work: the scheduler carries the
 * model's background work, such as the Trash flow, while springs and fades run in real time and
 * need settle(). Tests that compare formatted numbers set a US English default locale and put the
 * system's back.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/BatteryRow.h"
#include "VuzavoVuzeraz/Monitor/Views/CPUCard.h"
#include "VuzavoVuzeraz/Monitor/Views/DiskCard.h"
#include "VuzavoVuzeraz/Monitor/Views/FanCard.h"
#include "VuzavoVuzeraz/Monitor/Views/FanGlyph.h"
#include "VuzavoVuzeraz/Monitor/Views/GPUCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MemoryCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorValue.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorView.h"
#include "VuzavoVuzeraz/Monitor/Views/NetworkCard.h"
#include "VuzavoVuzeraz/Monitor/Views/ProcessCard.h"
#include "VuzavoVuzeraz/Monitor/Views/SensorList.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalChart.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalPanel.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalReadout.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalRow.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalStateBadge.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Monitor/Views/TrashPanel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazViews/MonitorRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>

using namespace vuzavo;
using vuzavo::testing::click;
using vuzavo::testing::pressKey;

namespace {

ThermalSensor sensor(std::string name, ThermalGroup group, double celsius) { return {name, name, group, celsius}; }

// A panel over a model fed by hand, on the test clock.
struct Panel {
    // Members are built before this body runs, so the environment override is already in place
    // when the sandbox is reset and the hooks are made.
    explicit Panel(std::map<std::string, std::string> variables = {}) {
        SandboxTestAccess::reset();
        hooks = test::hooksWith(variables);
        MonitorEnvironment environment;
        // The model's own sampling yields empty snapshots; the readings that matter come in
        // through sample() and thermal().
        environment.sample = [](bool, bool, double) { return SystemSnapshot{}; };
        model = test::monitorFor(defaults, scheduler, hooks, environment);
        MonitorActions actions;
        // The callbacks hold this, so a Panel has to stay where it was built.
        actions.fullCare = [this] { calls.push_back("fullCare"); };
        actions.open = [this] { calls.push_back("open"); };
        actions.quit = [this] { calls.push_back("quit"); };
        actions.detail = [this](MonitorSection section) { sections.push_back(section); };
        view = std::make_unique<MonitorView>(*model, actions);
        view->show();
    }
    ~Panel() {
        // The view goes first because it works on the model. The scheduler then runs out what is
        // still queued while the model is alive, and the sandbox is reset last.
        view.reset();
        scheduler.settle();
        SandboxTestAccess::reset();
    }
    // Snapshots and thermal readings share one counter, so each carries a later time than the one
    // before, starting at 1001.
    void sample(SystemSnapshot snapshot) { model->apply(std::move(snapshot), true, true, ++time); }
    void thermal(const ThermalData& data) { model->record(data, ++time); }

    daziru::platform::EnvironmentOverride env{{}};
    TestScheduler scheduler;
    LaunchHooks hooks;
    daziru::platform::MemoryDefaults defaults;
    std::unique_ptr<MonitorModel> model;
    std::unique_ptr<MonitorView> view;
    std::vector<std::string> calls;
    std::vector<MonitorSection> sections;
    double time = 1000;
};

// Lets the thermal column's spring and the Trash panel's fade run to rest, in real time. The spring
// advances at most 0.05 s a frame, so on a loaded machine with slow frames it takes far longer
// than its second or so; the limit only keeps a spring that never stops from hanging the test.
void settle(const MonitorView& view) {
    // This clock is real time: advancing the TestScheduler does not move the spring.
    QElapsedTimer clock;
    clock.start();
    while (view.isMoving() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

ThermalData machine() {
    ThermalData data;
    data.sensors = {sensor("Package", ThermalGroup::cpu, 55), sensor("Edge", ThermalGroup::gpu, 48)};
    // The second fan reports a speed without limits. It is also the faster one, and its 2000.6
    // rounds to the 2001 that the thermal row is expected to show.
    data.fans = {{0, 1234.4, 1000.0, 5000.0}, {1, 2000.6}};
    data.gpuLoad = 0.3;
    return data;
}

// mapTo needs `within` to be an ancestor of the widget; the result is the widget's centre in that
// ancestor's coordinates.
QPoint middle(QWidget* widget, QWidget* within) { return widget->mapTo(within, widget->rect().center()); }

} // namespace

TEST(BatteryRow, TintSymbolAndStateFollowTheCharge) {
    // 19 is the last percentage that warns on battery and 20 the first that does not; being
    // plugged in lifts the warning at any charge tried here.
    BatterySample low{19};
    EXPECT_EQ(BatteryRow::tint(low), Theme::magenta); // 19 % on battery
    low.isPluggedIn = true;
    EXPECT_EQ(BatteryRow::tint(low), Theme::cyan);
    EXPECT_EQ(BatteryRow::stateKey(low), "monitor.pluggedIn");
    EXPECT_EQ(BatteryRow::tint(BatterySample{20}), Theme::cyan);
    EXPECT_EQ(BatteryRow::stateKey(BatterySample{20}), "monitor.onBattery");

    // Each pair stands on either side of a switch, where the charge rounds to the nearest quarter:
    // 12 / 25 = 0.48 gives 0, 13 / 25 = 0.52 gives 25, and 37 and 38 part at 37.5 in the same way.
    const std::vector<std::pair<int, const char*>> symbols = {
        {12, "battery.0percent"},  {13, "battery.25percent"}, {37, "battery.25percent"}, {38, "battery.50percent"},
        {62, "battery.50percent"}, {63, "battery.75percent"}, {87, "battery.75percent"}, {88, "battery.100percent"}};
    for (auto [percent, symbol] : symbols) EXPECT_EQ(BatteryRow::symbol(BatterySample{percent}), symbol) << percent;
    // Charging outranks the level: even at 5 % the symbol is the full battery with the bolt.
    BatterySample charging{5, true, true};
    EXPECT_EQ(BatteryRow::symbol(charging), "battery.100percent.bolt");
    EXPECT_EQ(BatteryRow::stateKey(charging), "monitor.charging");
}

TEST(MetricCards, FractionsNeverDivideByZeroAndTextsFollowTheSample) {
    // A total of 0 must give 0 and not a division by zero, and 20 used out of 10 is held at 1.
    EXPECT_DOUBLE_EQ(MemoryCard::usedFraction({0, 10}), 0);
    EXPECT_DOUBLE_EQ(MemoryCard::usedFraction({10, 20}), 1);
    EXPECT_DOUBLE_EQ(DiskCard::usedFraction({100, 150}), 0); // nothing in use
    EXPECT_DOUBLE_EQ(DiskCard::usedFraction({0, 10}), 0);
    EXPECT_DOUBLE_EQ(DiskCard::usedFraction({0, 0, 0}), 0);
    EXPECT_DOUBLE_EQ(DiskCard::usedFraction({1000, 250, 750}), 0.75);
    // 50 blocks reserved for the administrator: used / (used + available), as df counts.
    EXPECT_DOUBLE_EQ(DiskCard::usedFraction({1000, 410, 540}), 540.0 / 950);
    EXPECT_EQ(MemoryCard::pressureTint(MemoryPressure::critical), Theme::magenta);

    // The texts follow the default locale, so it is fixed here and put back at the end. EXPECT
    // carries on after a failure and therefore reaches that reset; a failing ASSERT in between
    // would leave the US locale to later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MemoryCard memory;
    // 16 and 8 times 2^30 bytes, so the texts come out as whole GiB.
    MemorySample sample{17'179'869'184, 8'589'934'592, MemoryPressure::warning};
    memory.set(sample);
    EXPECT_EQ(memory.valueText(), "8 GiB");
    EXPECT_EQ(MemoryCard::note(sample), QStringLiteral("of 16 GiB")); // no swap on this machine
    // It is the total that decides whether swap is mentioned: with none the note leaves it out,
    // with 2 GiB it appears although 0 bytes are in use.
    sample.swapTotal = 2'147'483'648;
    EXPECT_EQ(MemoryCard::note(sample), QStringLiteral("of 16 GiB \u00B7 swap 0 bytes")); // swap shown at zero too
    EXPECT_EQ(memory.tint(), paint::colour(Theme::violet));

    NetworkCard network;
    // Network rates count in thousands, so 1499.6 becomes 1.5 KB/s, and 0.4 rounds down to 0
    // bytes/s.
    network.set({1499.6, 0.4, true});
    EXPECT_EQ(network.downText(), "1.5 KB/s");
    EXPECT_EQ(network.upText(), "0 bytes/s");

    // The list always has three rows here: one process is padded with empty names, and four are
    // cut after the third. The order given is kept, so \"d\" drops out although its load is the
    // highest.
    EXPECT_EQ(ProcessCard::rows({{"a", 250}}).size(), 3u);
    EXPECT_TRUE(ProcessCard::rows({{"a", 250}})[2].name.empty());
    auto four = ProcessCard::rows({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
    EXPECT_EQ(four.back().name, "c");
    QLocale::setDefault(QLocale::system());
}

TEST(ThermalChart, ScalesLabelsAndHeatingMarks) {
    EXPECT_FALSE(ThermalChart::geometry({}, true, {40, 120}).drawn); // a plot narrower than 20 points
    auto empty = ThermalChart::geometry({}, false, {300, 158});
    EXPECT_TRUE(empty.drawn);
    // Without any readings the scale still runs from 30 to 80, so the grid can be drawn before the
    // first sample.
    EXPECT_EQ(ThermalChart::gridValues(empty.low, empty.high), (std::vector<double>{30, 40, 50, 60, 70, 80}));

    auto span = [](double low, double high) {
        // The low value is set as the processor temperature and the high one as its peak, so both
        // series must count towards the scale.
        ThermalPoint a, b;
        a.cpu = low;
        b.time = 1;
        b.cpuPeak = high;
        return ThermalChart::geometry({a, b}, true, {300, 158});
    };
    auto narrow = span(41.2, 47.9);
    // The readings lie less than 7 degrees apart and still get a scale of 30 degrees, so small
    // wobbles do not fill the plot.
    EXPECT_EQ(std::pair(narrow.low, narrow.high), std::pair(30.0, 60.0));
    auto wide = span(32, 96);
    // 32 to 96 widens to 20 to 100, and over such a span the grid lines stand 20 apart instead of
    // 10.
    EXPECT_EQ(std::pair(wide.low, wide.high), std::pair(20.0, 100.0));
    EXPECT_EQ(ThermalChart::gridValues(20, 100), (std::vector<double>{20, 40, 60, 80, 100}));
    EXPECT_DOUBLE_EQ(wide.x(-500), wide.plot.left()); // older than two minutes: pinned to the left edge
    // The fan axis takes 24 points off the width of the plot, so the plot without fans is wider by
    // just that.
    EXPECT_DOUBLE_EQ(ThermalChart::geometry({}, false, {300, 158}).plot.width(),
                     ThermalChart::geometry({}, true, {300, 158}).plot.width() + 24);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Below a thousand the number is written out; from there on it is given in thousands, with a
    // decimal only where it is needed, so 2500 is 2.5k but 5000 is 5k.
    EXPECT_EQ(ThermalChart::fanLabel(1500 * 0.5), "750");
    EXPECT_EQ(ThermalChart::fanLabel(1500), "1.5k");
    EXPECT_EQ(ThermalChart::fanLabel(2500), "2.5k");
    EXPECT_EQ(ThermalChart::fanLabel(5000), "5k");
    EXPECT_EQ(ThermalChart::fanLabel(0), "0");
    QLocale::setDefault(QLocale::system());

    // Builds a history from pairs of seconds and degrees; only the processor temperature is set.
    auto points = [](std::vector<std::pair<double, double>> samples) {
        std::vector<ThermalPoint> history;
        for (auto [t, c] : samples) {
            ThermalPoint point;
            point.time = t;
            point.cpu = c;
            history.push_back(point);
        }
        return history;
    };
    // 2 °C in 5 s glows; one step of 1 °C does not; 1.5 °C over 30 s sampled each second does not.
    EXPECT_EQ(ThermalChart::heatingSegments(points({{0, 50}, {5, 52}})).size(), 1u);
    // The rise is a single step of 1 °C between two flat stretches, as a sensor that reports whole
    // degrees would show, and must not count as heating.
    EXPECT_TRUE(ThermalChart::heatingSegments(points({{0, 50}, {1, 50}, {2, 51}, {3, 51}})).empty());
    // Two points draw the processor line over its area, and the fan line on its axis.
    QImage image(300, 158, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    auto drawn = points({{0, 40}, {60, 70}});
    // Both points carry 3000 rpm on an axis reaching 6000, so the fan line is level and halfway
    // up.
    drawn[0].fans = drawn[1].fans = {3000};
    ThermalChart::paint(painter, image.size(), drawn, 6000.0, "now");
    painter.end();
    int coloured = 0, mint = 0;
    // The scan covers 139 rows of 238 pixels, 33082 in all, and stays away from the edges of the
    // image.
    for (int y = 5; y < 144; ++y)
        for (int x = 30; x < 268; ++x) {
            QColor c = image.pixelColor(x, y);
            // Each comparison adds 1 when it holds. The first finds any strong colour; the second
            // asks for much green with limited red and blue, which picks out the fan line.
            coloured += c.saturation() > 100 && c.value() > 60;
            mint += c.green() > 150 && c.red() < 150 && c.blue() < 170;
        }
    EXPECT_GT(coloured, 500);
    EXPECT_GT(mint, 30);

    std::vector<std::pair<double, double>> slow;
    // 0.05 °C a second is 3 °C a minute; the pair that glowed above rose by 2 °C in 5 s, eight
    // times as fast.
    for (int i = 0; i <= 30; ++i) slow.emplace_back(i, 50 + 0.05 * i);
    EXPECT_TRUE(ThermalChart::heatingSegments(points(slow)).empty());
}

TEST(ThermalReadout, TrendLooksAndBadgeLevels) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Anything within 1 °C a minute counts as steady, so 0.4 gets the level arrow and no glow, yet
    // its text still carries the sign.
    auto steady = ThermalReadout::trendLook(0.4);
    EXPECT_EQ(steady.symbol, "arrow.right");
    EXPECT_EQ(steady.text, QStringLiteral("+0.4 \u00B0C/min"));
    EXPECT_FALSE(steady.glows);
    auto rising = ThermalReadout::trendLook(2.35);
    EXPECT_EQ(rising.symbol, "arrow.up.right");
    EXPECT_EQ(rising.colour, Theme::amber);
    EXPECT_TRUE(rising.glows);
    auto falling = ThermalReadout::trendLook(-3);
    EXPECT_EQ(falling.symbol, "arrow.down.right");
    EXPECT_EQ(falling.text, QStringLiteral("-3.0 \u00B0C/min"));
    EXPECT_EQ(ThermalReadout::trendLook(1).symbol, "arrow.right"); // exactly 1 is still steady
    EXPECT_EQ(ThermalReadout::trendLook(0).text, QStringLiteral("0.0 \u00B0C/min"));
    // A missing trend or peak gives a single space, not an empty string.
    EXPECT_EQ(ThermalReadout::trendLook(std::nullopt).text, " ");
    EXPECT_EQ(ThermalReadout::peakText(std::nullopt), " ");
    EXPECT_EQ(ThermalReadout::peakText(71.6), QStringLiteral("max 72 \u00B0C"));
    QLocale::setDefault(QLocale::system());

    // Levels beyond either end fall back to the nearest known one.
    EXPECT_EQ(ThermalStateBadge::key(5), "monitor.thermalCritical");
    EXPECT_EQ(ThermalStateBadge::key(-1), "monitor.thermalNominal");
    // A machine that reports no pressure is not told it is nominal.
    std::unique_ptr<Badge> badge(ThermalStateBadge::make(0));
    ThermalStateBadge::update(*badge, std::nullopt);
    EXPECT_EQ(badge->title(), text("monitor.notReportedHere"));
    EXPECT_EQ(ThermalStateBadge::tint(1), Theme::amber);
}

TEST(FanCard, GlyphsTurnOnOneScaleAndAFanlessMachineSaysSo) {
    FanGlyph::Spin spin;
    // The angle is speed * elapsed time * 2π. With 2 turns a second, 0.05 s adds a tenth of a
    // turn, about 0.628 rad.
    EXPECT_DOUBLE_EQ(spin.advance(10, 2), 0); // the first frame only notes the time
    EXPECT_NEAR(spin.advance(10.05, 2), 2 * 0.05 * 2 * std::numbers::pi, 1e-9);
    // The next gap is 19.95 s, nearly 40 turns, but only 0.1 s of it counts: a fifth of a turn, so
    // a glyph that was not drawn for a while does not leap.
    const double before = spin.angle;
    EXPECT_NEAR(spin.advance(30, 2), before + 2 * 0.1 * 2 * std::numbers::pi, 1e-9); // a long gap counts 0.1 s
    // A large angle is brought back below one turn at the next step, even at speed 0, so the angle
    // cannot grow without end.
    spin.angle = 2001;
    EXPECT_LT(spin.advance(30.01, 0), 2 * std::numbers::pi);

    FanCard card;
    card.set({});
    EXPECT_TRUE(card.showsFanless());
    EXPECT_TRUE(card.rows().empty());
    card.set({{0, 0.5, 1000.0, 6000.0}, {1, 3000, 1000.0, 6000.0}});
    EXPECT_FALSE(card.showsFanless());
    ASSERT_EQ(card.rows().size(), 2u);
    EXPECT_DOUBLE_EQ(card.rows()[0]->glyph()->speed(), 0); // below 1 rpm it stands
    EXPECT_DOUBLE_EQ(card.rows()[1]->glyph()->speed(), 1.25);
    EXPECT_TRUE(FanRow::rpmText(std::nullopt).isEmpty());

    // An idle graphics unit keeps a sliver of arc, so the ring never looks missing, and a load
    // above 1 stops at the full circle.
    EXPECT_DOUBLE_EQ(GPUCard::arcFraction(0), 0.012);
    EXPECT_DOUBLE_EQ(GPUCard::arcFraction(1.5), 1);
}

TEST(SensorList, LargeGroupsCollapseToASummaryUntilPressed) {
    ThermalData data;
    // Temperatures run from 41 to 47, which gives the summary's low and high and a mean of 308 / 7
    // = 44.
    for (int i = 1; i <= 7; ++i) data.sensors.push_back(sensor("Core " + std::to_string(i), ThermalGroup::cpu, 40 + i));
    // Six sensors are still listed one by one while the seven above collapse, so the two groups
    // stand on either side of the limit.
    for (int i = 1; i <= 6; ++i) data.sensors.push_back(sensor("DIMM " + std::to_string(i), ThermalGroup::memory, 35));

    auto entries = SensorList::entries(data, {});
    ASSERT_EQ(entries.size(), 1u + 1 + 6); // the processor's summary, then memory's title and rows
    EXPECT_EQ(entries[0].kind, SensorList::Entry::Kind::summary);
    EXPECT_EQ(entries[0].count, 7);
    EXPECT_DOUBLE_EQ(entries[0].low, 41);
    EXPECT_DOUBLE_EQ(entries[0].mean, 44);
    EXPECT_DOUBLE_EQ(entries[0].high, 47);
    EXPECT_EQ(entries[1].kind, SensorList::Entry::Kind::title);
    // The second argument names the groups that are opened: the processor now has a title and
    // seven rows, followed by memory's title and six.
    EXPECT_EQ(SensorList::entries(data, {ThermalGroup::cpu}).size(), 1u + 7 + 1 + 6);

    int toggles = 0;
    SensorList list([&] { ++toggles; });
    list.resize(320, 400);
    list.show();
    list.set(data, true);
    // rowCount() counts sensor rows and leaves out titles and summaries.
    EXPECT_EQ(list.rowCount(), 6);
    ASSERT_EQ(list.summaries().size(), 1u);
    // A press adds the processor's 7 rows to memory's 6. The summary is looked up again for the
    // next press, so the test does not rely on the same widget surviving the change.
    list.summaries()[0]->click();
    EXPECT_EQ(list.rowCount(), 13);
    pressKey(list.summaries()[0], Qt::Key_Return);
    EXPECT_EQ(list.rowCount(), 6);
    // The header only reports the press through the callback; the rows go away when the owner
    // calls set() with false.
    list.header()->click();
    EXPECT_EQ(toggles, 1);
    list.set(data, false);
    EXPECT_EQ(list.rowCount(), 0);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SensorList::valueText(45), QStringLiteral("45.0 \u00B0C"));
    QLocale::setDefault(QLocale::system());
}

TEST(MonitorView, UptimeShowsAtMostTwoUnits) {
    // Less than a minute is raised to 1m, while 3599 s is cut down to 59m and not rounded up to an
    // hour.
    EXPECT_EQ(MonitorView::uptimeText(30), "1m");
    EXPECT_EQ(MonitorView::uptimeText(3599), "59m");
    // The odd minute is dropped because days and hours already make two units; a unit of zero is
    // left out, as in plain 2h.
    EXPECT_EQ(MonitorView::uptimeText(86400 + 3600 + 60), "1d 1h");
    EXPECT_EQ(MonitorView::uptimeText(2 * 3600), "2h");
    EXPECT_EQ(MonitorView::uptimeText(3600 + 5 * 60), "1h 5m");
}

TEST(MonitorView, TheThermalColumnWidensThePanelOnlyWhenThereIsSomethingToShow) {
    Panel panel;
    panel.sample({});
    // One column: 14 points of margin on either side of 328 points of cards. The wide panel is
    // twice that, 712.
    EXPECT_EQ(panel.view->width(), 356);
    EXPECT_FALSE(panel.view->thermalRow()->isVisibleTo(panel.view.get()));
    EXPECT_TRUE(panel.model->showsThermalDetails()); // on, but nothing to show
    EXPECT_EQ(panel.view->absenceText(), "Not reported here: battery, temperatures, fans, graphics load");
    EXPECT_FALSE(panel.view->batteryRow()->isVisibleTo(panel.view.get()));

    panel.thermal(machine());
    EXPECT_EQ(panel.view->width(), 712);
    EXPECT_TRUE(panel.view->thermalRow()->isVisibleTo(panel.view.get()));
    EXPECT_TRUE(panel.view->thermalPanel()->isVisibleTo(panel.view.get()));
    // Left margin, card column and gap: the thermal column starts at 354.
    EXPECT_EQ(panel.view->thermalPanel()->x(), 14 + 328 + 12);
    EXPECT_TRUE(panel.view->absenceText().isEmpty());
    EXPECT_EQ(ThermalRow::fanText(machine().fans), QLocale().toString(2001));

    EXPECT_FALSE(panel.view->isMoving()) << "the column came with the readings, without a spring";

    // The press changes the model, the stored default and the view together, and all three are
    // checked.
    panel.view->thermalRow()->expandButton()->click(); // closes the column, stored
    EXPECT_FALSE(panel.model->showsThermalDetails());
    EXPECT_EQ(panel.defaults.boolValue("monitorThermalDetails"), false);
    // The spring narrows the panel while the column fades, then stops.
    EXPECT_TRUE(panel.view->isMoving());
    EXPECT_TRUE(panel.view->thermalPanel()->graphicsEffect());
    settle(*panel.view);
    // settle() may also return because its time ran out, so the test stops here if the spring is
    // still moving.
    ASSERT_FALSE(panel.view->isMoving());
    EXPECT_FALSE(panel.view->thermalPanel()->isVisibleTo(panel.view.get()));
    EXPECT_FALSE(panel.view->thermalPanel()->graphicsEffect()) << "nothing is left drawing through an effect";
    EXPECT_EQ(panel.view->width(), 356);
    EXPECT_TRUE(panel.view->thermalRow()->isVisibleTo(panel.view.get()));
    // Closing the column hides readings but does not make them absent, so the battery is the one
    // thing still listed.
    EXPECT_EQ(panel.view->absenceText(), "Not reported here: battery");
}

TEST(MonitorView, CardsAskForTheirPagesAndTheOthersForNothing) {
    Panel panel;
    SystemSnapshot snapshot;
    // Without a battery in the snapshot its row stays hidden and could not be clicked.
    snapshot.battery = BatterySample{19};
    panel.sample(snapshot);
    panel.thermal(machine());
    QWidget* view = panel.view.get();
    ASSERT_TRUE(panel.view->batteryRow()->isVisibleTo(view));
    for (QWidget* card :
         std::initializer_list<QWidget*>{panel.view->cpuCard(), panel.view->memoryCard(), panel.view->diskCard(),
                                         panel.view->networkCard(), panel.view->batteryRow()})
        click(view, middle(card, view));
    click(view, middle(panel.view->processCard(), view)); // opens nothing
    auto* thermal = panel.view->thermalPanel();
    // A readout and the graphics card inside the thermal column lead to different pages. Return on
    // the thermal row opens the temperature page, whereas the row's expand button folds the
    // column.
    click(view, middle(thermal->readouts().front(), view));
    click(view, middle(thermal->gpuCard(), view));
    pressKey(panel.view->thermalRow(), Qt::Key_Return);
    // Eight requests in the order of the presses: five cards, readout, graphics card, thermal row.
    // The process card has left no entry between battery and temperature.
    EXPECT_EQ(panel.sections, (std::vector<MonitorSection>{MonitorSection::cpu, MonitorSection::memory,
                                                           MonitorSection::disk, MonitorSection::network,
                                                           MonitorSection::battery, MonitorSection::temperature,
                                                           MonitorSection::gpu, MonitorSection::temperature}));

    // The actions, the chips and the keep switch.
    for (QAbstractButton* button : panel.view->actionButtons())
        if (button->text() != "Empty Trash") button->click();
    // Empty Trash was passed over because it starts a flow in the model instead of one of the
    // recorded actions.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"fullCare", "open", "quit"}));
    panel.view->chips()[1]->click();
    EXPECT_EQ(panel.model->metric(), MenuBarMetric::cpu);
    EXPECT_TRUE(panel.view->chips()[1]->isSelected());
    EXPECT_FALSE(panel.view->chips()[0]->isSelected());
    // The switch works from the keyboard too, and its new value goes to the defaults as well as
    // the model.
    pressKey(panel.view->keepToggle(), Qt::Key_Return);
    EXPECT_FALSE(panel.model->keepsInMenuBar());
    EXPECT_EQ(panel.defaults.boolValue("keepInMenuBar"), false);
}

TEST(MonitorView, TheTrashFlowAsksWorksAndReports) {
    // Declared before the panel, so the folder outlives the view and the work queued against it.
    daziru::test::TempDir home;
    Panel panel;
    // The home has to be set before the reset, so that nothing the sandbox kept from the panel's
    // construction still refers to the old one.
    panel.env.set("DAZIRU_HOME", home.str());
    SandboxTestAccess::reset();
    home.writeFile(".Trash/keep.txt", "x");
    panel.sample({});
    QWidget* view = panel.view.get();
    EXPECT_FALSE(panel.view->trashPanel()->isVisibleTo(view));

    // The button is taken by position: Empty Trash is the third action.
    auto trashButton = panel.view->actionButtons()[2];
    trashButton->click();
    // The Trash is looked through in the background, so the question appears only after the
    // scheduler has run; the checks below make no sense until then.
    ASSERT_TRUE(panel.scheduler.drainUntil([&] { return panel.model->trash().kind == TrashAction::Kind::confirming; }));
    TrashPanel* trash = panel.view->trashPanel();
    EXPECT_TRUE(trash->isVisibleTo(view));
    EXPECT_TRUE(panel.view->isMoving()) << "the panel fades in";
    // Only at rest is the fade effect removed, so the panel must settle before that is checked.
    settle(*panel.view);
    EXPECT_FALSE(trash->graphicsEffect());
    EXPECT_TRUE(trash->deleteButton()->isVisibleTo(view));
    EXPECT_FALSE(trash->closeButton()->isVisibleTo(view));
    EXPECT_TRUE(trash->message().contains("1 item"));
    trash->deleteButton()->click();
    // The working state shows right after the press, before the scheduler has run the deletion,
    // and takes the cancel button away.
    EXPECT_TRUE(trash->isWorking());
    EXPECT_FALSE(trash->cancelButton()->isVisibleTo(view));
    ASSERT_TRUE(panel.scheduler.drainUntil([&] { return panel.model->trash().kind == TrashAction::Kind::finished; }));
    EXPECT_EQ(trash->symbol(), "checkmark.circle.fill");
    EXPECT_TRUE(trash->closeButton()->isVisibleTo(view));
    trash->closeButton()->click();
    // The model has already been told to close, but the panel keeps its last message and symbol
    // until the fade ends.
    EXPECT_TRUE(trash->isVisibleTo(view)) << "it fades out with its last words";
    EXPECT_EQ(trash->symbol(), "checkmark.circle.fill");
    settle(*panel.view);
    EXPECT_FALSE(trash->isVisibleTo(view));

    // An empty Trash says so and offers no delete button.
    trashButton->click();
    ASSERT_TRUE(panel.scheduler.drainUntil([&] { return panel.model->trash().kind == TrashAction::Kind::confirming; }));
    EXPECT_EQ(trash->message(), "The Trash is already empty.");
    EXPECT_EQ(trash->symbol(), "trash");
    EXPECT_FALSE(trash->deleteButton()->isVisibleTo(view));
    EXPECT_TRUE(trash->closeButton()->isVisibleTo(view));
}

// Review pictures of the panel over the synthetic machine: written under the folder named by
// DAZIRU_MONITOR_REVIEW (nothing is written without it). Every face is drawn either way.
TEST(MonitorReview, ThePanelsFacesDrawWithoutCuttingText) {
    // Read before the override below is installed, so the value comes from the environment the run
    // was started with.
    const auto folder = daziru::platform::envValue("DAZIRU_MONITOR_REVIEW");
    SandboxTestAccess::reset();
    daziru::test::TempDir home;
    // The Trash folder exists but is empty, which leads to the message expected in the narrow
    // pass.
    std::filesystem::create_directories(home / ".Trash");
    daziru::platform::EnvironmentOverride env({{"DAZIRU_HOME", home.str()}});
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    // One pass draws the wide panel and one the narrow; the hook decides which, so the shared
    // defaults do not have to.
    for (bool details : {true, false}) {
        const LaunchHooks hooks = test::hooksWith({{"DAZIRU_THERMAL_DETAILS", details ? "1" : "0"}});
        MonitorEnvironment environment;
        environment.synthetic = true;
        environment.thermal = std::make_shared<FakeThermalSource>();
        environment.sample = [](bool, bool, double) {
            SystemSnapshot snapshot;
            snapshot.cpu = {0.37, {0.2, 0.5, 0.9, 0.1, 0.3, 0.6, 0.4, 0.8}};
            snapshot.memory = {17'179'869'184, 9'800'000'000, MemoryPressure::normal, 1'200'000'000};
            // In use is 320 of 320 + 180 thousand million bytes, a fraction of 0.64.
            snapshot.disk = {500'000'000'000, 180'000'000'000, 320'000'000'000};
            snapshot.network = {1'250'000, 86'000, true};
            // One day, one hour, one minute and one second, of which the panel's text keeps 1d 1h.
            snapshot.uptime = 90061;
            snapshot.processes = {{"VuzavoVuzeraz", 41.5}, {"chromium", 23}, {"Xvfb", 7.2}};
            snapshot.battery = BatterySample{64, false, false, 412, 0.91};
            return snapshot;
        };
        auto monitor = test::monitorFor(defaults, scheduler, hooks, environment);
        MonitorModel& model = *monitor;
        model.setOpen(true);
        model.sample();
        // sample() delivers through the scheduler, so the view is built only once the model has
        // its readings.
        ASSERT_TRUE(scheduler.drainUntil([&] { return model.hasSample(); }));
        // Made before the view, so that the drawing done by show() and by both grabs is watched
        // for cut text.
        paint::TextCutRecorder cuts;
        MonitorView view(model, {});
        view.show();
        EXPECT_EQ(view.width(), details ? 712 : 356);
        QImage picture = view.grab().toImage();
        // The brand line is drawn at the top: something bright there.
        int bright = 0;
        // Counts bright pixels in a strip at the top left; more than 20 show that the line was
        // really drawn and the picture is not blank.
        for (int x = 14; x < 200; ++x)
            for (int y = 14; y < 36; ++y) bright += qGray(picture.pixel(x, y)) > 150;
        EXPECT_GT(bright, 20);
        if (folder) {
            std::filesystem::create_directories(*folder);
            picture.save(QString::fromStdString(*folder + (details ? "/panel-712.png" : "/panel-356.png")));
        }
        if (!details) {
            // The Trash panel is drawn in the narrow pass alone, and the flow is cancelled
            // afterwards so that the model is idle when it closes.
            model.requestEmptyTrash();
            ASSERT_TRUE(scheduler.drainUntil([&] { return model.trash().kind == TrashAction::Kind::confirming; }));
            EXPECT_EQ(view.trashPanel()->message(), "The Trash is already empty.");
            EXPECT_FALSE(view.trashPanel()->deleteButton()->isVisibleTo(&view));
            // A grab during the fade would catch a half transparent panel.
            settle(view); // faded in
            if (folder) view.grab().toImage().save(QString::fromStdString(*folder + "/panel-trash-empty.png"));
            model.cancelEmptyTrash();
        }
        // Each cut text becomes a failure of its own without ending the test, so the model is
        // still closed and the second pass still runs.
        for (const auto& cut : cuts.cuts()) ADD_FAILURE() << "cut: " << cut.text.toStdString();
        // Closing stops the sampling, and settling runs what is queued while the monitor still
        // exists; it is destroyed at the end of this pass, after the view.
        model.setOpen(false);
        scheduler.settle();
    }
}
