#pragma once

#include "VuzavoVuzeraz/Monitor/ChartSeries.h"
#include "VuzavoVuzeraz/Monitor/DetailData.h"
#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"
#include "VuzavoVuzeraz/Monitor/MonitorSection.h"
#include "VuzavoVuzeraz/Monitor/VolumeInfo.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vuzavo {

// What the detail pages show, worked out from the cut histories and the live readings apart from
// any widget: the pages only lay these values out. Built once per sample (or range change).
namespace DetailPages {

// The live readings a page reads besides its history.
struct Live {
    const SystemSnapshot* snapshot = nullptr;
    const ThermalData* thermal = nullptr;
    const SessionTotals* session = nullptr;
    bool synthetic = false; // the made-up machine, with its own words for memory
};

// A statistic tile; `minimumWidth` 0 shares the row evenly.
struct Tile {
    QString title;
    QString value;
    std::optional<QString> note;
    ChartColor tint;
    double minimumWidth = 0;
    bool operator==(const Tile&) const = default;
};

// Texts several pages share; numbers in the locale given.
QString absent(); // "–"
QString oneDecimal(std::optional<double> value, const QString& unit, const QLocale& locale = QLocale());
QString whole(double value, const QString& unit);
QString temperature(std::optional<double> celsius, const QLocale& locale = QLocale()); // "41.5 °C"
QString byteText(double bytes, const QLocale& locale = QLocale());                     // decimal units
QString memoryText(double bytes, const QLocale& locale = QLocale());                   // binary units
QString rateText(double bytesPerSecond, const QLocale& locale = QLocale());            // |rate| with "/s"
QString gibibytes(double value, const QLocale& locale = QLocale());                    // "2.5 GiB"
QString fanAxis(double rpm, const QLocale& locale = QLocale());                        // "950", "1.5k"
QString fanSpeed(double rpm, const QLocale& locale = QLocale());                       // "1,500 rpm"

// The sidebar.
std::vector<MonitorSection> visibleSections(const SystemSnapshot& snapshot, const ThermalData& thermal,
                                            const std::vector<MonitorPoint>& history);
QString liveValue(MonitorSection section, const DetailData& data, const ThermalData& thermal,
                  const QLocale& locale = QLocale());

struct CPU {
    std::vector<Tile> tiles;
    TimeChartInput chart;
    std::vector<HeatSample> heat;
    double coresHeight = 110; // the core card
};
CPU cpu(const DetailData& data, const Live& live, const QLocale& locale = QLocale());

// This machine's memory in the words of /proc/meminfo (used, cache, available, swap); the
// made-up machine's as it imitates it (apps, wired, compressed and the pressure). The swap card
// only where the machine has swap, the pressure card only for the made-up machine.
struct Memory {
    std::vector<Tile> tiles;
    TimeChartInput chart;
    TimeChartInput swap;
    bool hasSwap = false;
    bool hasPressure = false;
    QString pressure;      // the level's name
    ChartColor pressureTint;
    std::vector<LevelSample> strip;
    QString stripStart, stripEnd; // the strip's time labels
};
Memory memory(const DetailData& data, const Live& live, const QLocale& locale = QLocale());

struct VolumeRow {
    QString name;
    double used = 0;
    ChartColor tint;
    QString text; // "free / total"
    bool operator==(const VolumeRow&) const = default;
};
struct Disk {
    std::vector<Tile> tiles;
    TimeChartInput chart;
    std::vector<VolumeRow> volumes;
};
Disk disk(const DetailData& data, const Live& live, const std::vector<VolumeInfo>& volumes,
          const QLocale& locale = QLocale());

struct InterfaceRow {
    QString name;
    double down = 0, up = 0;
    bool operator==(const InterfaceRow&) const = default;
};
struct Network {
    std::vector<Tile> tiles;
    TimeChartInput chart;
    std::vector<InterfaceRow> interfaces;
    double interfacesHeight = 0; // 0: no interface card
};
Network network(const DetailData& data, const Live& live, const QLocale& locale = QLocale());

struct GPU {
    std::vector<Tile> tiles;
    TimeChartInput chart;
};
GPU gpu(const DetailData& data, const Live& live, const QLocale& locale = QLocale());

struct Battery {
    std::vector<Tile> tiles;
    TimeChartInput charge;
    std::optional<TimeChartInput> power;
};
Battery battery(const DetailData& data, const Live& live, const QLocale& locale = QLocale());

struct GroupRow {
    ThermalGroup group = ThermalGroup::other;
    QString title;
    ChartColor colour;
    double low = 0, average = 0, high = 0;
    bool operator==(const GroupRow&) const = default;
};
struct FanPoint {
    double celsius = 0;
    double rpm = 0;
    double age = 0; // 0 newest ... 1 oldest
    bool operator==(const FanPoint&) const = default;
};
struct Thermal {
    std::vector<ThermalGroup> groups; // present in the window, in group order
    std::vector<Tile> tiles;
    TimeChartInput chart;
    std::vector<LevelSample> strip;
    std::vector<GroupRow> rows;
    bool fanCurve = false; // the machine has a fan now
    std::vector<FanPoint> curve;
};
// `fanLimit`: the top of the fan axis (the thermal chart's rule), none without fans.
Thermal thermal(const DetailData& data, const Live& live, const std::set<std::string>& hidden,
                std::optional<double> fanLimit, const QLocale& locale = QLocale());

QString groupTitle(ThermalGroup group);
ChartColor groupColour(ThermalGroup group);
// The temperature axis: the shown groups' (and the peak's) values with a margin, in tens, at
// least 30 degrees high; 20...80 when nothing is shown.
ChartDomain thermalDomain(const std::vector<ThermalPoint>& points, const std::vector<ThermalGroup>& groups,
                          const std::set<std::string>& hidden);
std::vector<FanPoint> fanCurve(const std::vector<ThermalPoint>& history);

} // namespace DetailPages

} // namespace vuzavo
