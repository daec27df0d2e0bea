/*
 * Checks what the monitor's detail window is built on: the list of sections with their raw values
 * and texts, the state that holds section, range and hidden thermal series, the cut of both
 * histories to a range, and the wording of percentages and thermal levels. The state sends its
 * signal just when a value really changes. The cut gives both histories one common end, so that
 * charts drawn from them share a time axis.
 */
#include "VuzavoVuzeraz/Monitor/DetailData.h"
#include "VuzavoVuzeraz/Monitor/DetailFormat.h"
#include "VuzavoVuzeraz/Monitor/MonitorActions.h"
#include "VuzavoVuzeraz/Monitor/MonitorDetailState.h"
#include "VuzavoVuzeraz/Monitor/MonitorSection.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// Sets the time and leaves the readings at their defaults, because the cut is checked by time
// alone.
MonitorPoint sampleAt(double time) {
    MonitorPoint point;
    point.time = time;
    return point;
}

ThermalPoint thermal(double time) {
    ThermalPoint point;
    point.time = time;
    return point;
}

// Reduces system points and thermal points alike to their times, so that a result can be compared
// with a plain list of numbers.
template <typename Point>
std::vector<double> times(const std::vector<Point>& points) {
    std::vector<double> result;
    for (auto& point : points) result.push_back(point.time);
    return result;
}

} // namespace

TEST(MonitorSection, RawValuesTitlesAndOrder) {
    std::vector<std::string> raw;
    for (auto section : allMonitorSections) {
        raw.emplace_back(rawValue(section));
        // The raw value has to lead back to the same section, so two sections sharing one raw
        // value would fail here.
        EXPECT_EQ(monitorSectionFromRawValue(rawValue(section)), section);
        // Every title has a text of its own in the table.
        QString key = QString::fromUtf8(titleKey(section).data(), static_cast<qsizetype>(titleKey(section).size()));
        EXPECT_TRUE(bundledTexts().entries.contains(key)) << key.toStdString();
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"cpu", "memory", "disk", "network", "temperature", "gpu", "battery"}));
    EXPECT_EQ(titleKey(MonitorSection::battery), "monitor.groupBattery");
    EXPECT_EQ(symbolName(MonitorSection::temperature), "thermometer.medium");
    // The match is exact: an empty string, capitals, a trailing space, a related word and a text
    // key are all refused, not mapped to a nearby section.
    for (const char* other : {"", "CPU", "gpu ", "thermal", "monitor.cpu"})
        EXPECT_FALSE(monitorSectionFromRawValue(other)) << other;
}

TEST(MonitorDetailState, StartsOnTheProcessorAtFiveMinutesAndTellsOnlyOfChanges) {
    MonitorDetailState state;
    int changes = 0;
    QObject::connect(&state, &MonitorDetailState::changed, [&] { ++changes; });
    EXPECT_EQ(state.section(), MonitorSection::cpu);
    EXPECT_EQ(state.range(), 300);
    EXPECT_TRUE(state.hiddenThermal().empty());

    // These three calls repeat the starting values, so none of them may send the signal.
    state.setRange(300);
    state.setSection(MonitorSection::cpu);
    state.setHiddenThermal({});
    EXPECT_EQ(changes, 0);

    state.setRange(600);
    state.setSection(MonitorSection::battery);
    state.toggleThermal("fans");
    // One signal for each of the three calls above; a toggle counts as a change like any other.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(state.hiddenThermal(), (std::set<std::string>{"fans"}));
    state.toggleThermal("fans");
    EXPECT_TRUE(state.hiddenThermal().empty());
}

TEST(DetailData, CutsBothHistoriesAgainstTheNewestTimeOfEither) {
    // Without any point there is no newest time, and the end falls back to 0.
    auto empty = DetailData::cut({}, {}, 300);
    EXPECT_EQ(empty.end, 0);
    EXPECT_TRUE(empty.points.empty());
    EXPECT_TRUE(empty.thermal.empty());

    // The system history ends at 1000; an entry exactly 60 s older stays.
    auto data = DetailData::cut({sampleAt(900), sampleAt(939.9), sampleAt(940), sampleAt(1000)}, {thermal(950)}, 60);
    EXPECT_EQ(data.end, 1000);
    EXPECT_EQ(data.range, 60);
    // The cut-off is 1000 - 60 = 940, so 939.9 is dropped by a tenth of a second.
    EXPECT_EQ(times(data.points), (std::vector<double>{940, 1000}));
    EXPECT_EQ(times(data.thermal), (std::vector<double>{950}));

    // A later thermal reading moves the end; the system points are cut against it.
    data = DetailData::cut({sampleAt(900), sampleAt(960), sampleAt(1000)}, {thermal(1030)}, 60);
    EXPECT_EQ(data.end, 1030);
    // The cut-off is now 1030 - 60 = 970. The point at 960 goes, although it is within 60 s of the
    // newest system point.
    EXPECT_EQ(times(data.points), (std::vector<double>{1000}));

    // A filter over the whole list, not a suffix: an out-of-order early entry is passed over.
    data = DetailData::cut({sampleAt(995), sampleAt(100), sampleAt(1000)}, {}, 60);
    EXPECT_EQ(times(data.points), (std::vector<double>{995, 1000}));
}

TEST(DetailFormat, PercentAndLevel) {
    // A fixed locale keeps the expected strings independent of the machine's own settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(DetailFormat::percent(std::nullopt, english), QStringLiteral("\u2013"));
    EXPECT_EQ(DetailFormat::percent(0.374, english), "37%");
    EXPECT_EQ(DetailFormat::percent(1.0, english), "100%");
    // Values above 1 are not held at 100%. A missing value and NaN both give a dash, so neither
    // can be mistaken for 0%.
    EXPECT_EQ(DetailFormat::percent(1.5, english), "150%");
    EXPECT_EQ(DetailFormat::percent(std::nan(""), english), QStringLiteral("\u2013"));

    // Levels outside 0 to 3 take the nearest end: -1 reads as nominal and 7 as critical.
    EXPECT_EQ(DetailFormat::level(-1), text("monitor.thermalNominal"));
    EXPECT_EQ(DetailFormat::level(0), text("monitor.thermalNominal"));
    EXPECT_EQ(DetailFormat::level(1), text("monitor.thermalFair"));
    EXPECT_EQ(DetailFormat::level(2), text("monitor.thermalSerious"));
    EXPECT_EQ(DetailFormat::level(3), text("monitor.thermalCritical"));
    EXPECT_EQ(DetailFormat::level(7), text("monitor.thermalCritical"));
    // If text() gave back the key itself, the comparisons above would still hold; this one shows
    // that a real text was found.
    EXPECT_NE(text("monitor.thermalFair"), "monitor.thermalFair");
}
