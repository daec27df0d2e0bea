/*
 * Builds the contents of the monitor's detail pages as plain values: tiles, chart inputs, strips
 * and rows. Each page function takes the histories already cut to a range, plus live readings that
 * may be absent, and returns a finished page without keeping state. Histories feed the curves and
 * the statistics, while live readings fill in what only the present moment knows. Times are
 * shifted so that the newest history time is 0, and the text helpers here serve tiles, legends and
 * axes alike.
 */
#include "VuzavoVuzeraz/Monitor/DetailPages.h"

#include "VuzavoVuzeraz/Monitor/ChartTime.h"
#include "VuzavoVuzeraz/Monitor/DetailFormat.h"
#include "VuzavoVuzeraz/Monitor/MonitorFormat.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/UsedShare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vuzavo::DetailPages {

namespace {

constexpr double gibibyte = 1073741824.0; // 2^30

QString t(const char* key) {
    return text(QString::fromLatin1(key));
}

const QString down = QStringLiteral("\u2193 ");
const QString up = QStringLiteral("\u2191 ");
const QString diameter = QStringLiteral("\u2300 ");

ChartColor colour(const RGB& rgb, double opacity = 1) {
    return {rgb, opacity};
}

ChartColor heat(double celsius) {
    return {ThermalFormat::heat(celsius)};
}

// Nearest integer, halves away from zero; held inside the 64-bit range.
long long nearest(double value) {
    // An infinite value counts as 0 and is not held at the bound. The bound of 9.2e18 lies just
    // inside what a signed 64-bit integer can hold, since llround has no defined result beyond it.
    if (!std::isfinite(value)) return 0;
    return std::llround(std::clamp(value, -9.2e18, 9.2e18));
}

ChartSeries makeSeries(std::string id, QString name, ChartColor colour, ChartSeries::Style style,
                       std::function<QString(double)> format, bool right = false) {
    // The points stay empty here; the caller fills them afterwards, usually through pointsOf.
    ChartSeries series;
    series.id = std::move(id);
    series.name = std::move(name);
    series.color = colour;
    series.style = style;
    series.onRightAxis = right;
    series.format = std::move(format);
    return series;
}

// Samples for which `value` returns nothing are skipped, so the result can be shorter than the
// history. Times become offsets from `end`: with an end of 1000, a sample at 955 gets x = -45.
// Series that are stacked need a value for every sample, because stacking pairs points by index.
template <typename Point, typename Value>
std::vector<ChartPoint> pointsOf(const std::vector<Point>& points, double end, Value value) {
    std::vector<ChartPoint> out;
    out.reserve(points.size());
    for (const Point& point : points)
        if (std::optional<double> y = value(point)) out.push_back({point.time - end, *y});
    return out;
}

const MonitorPoint* lastPoint(const DetailData& data) {
    // The pointer reaches into `data` and holds only while its points are unchanged. It is null
    // when the range has no monitor samples, which can happen even while thermal samples exist.
    return data.points.empty() ? nullptr : &data.points.back();
}

template <typename Value>
std::optional<double> maximum(const std::vector<MonitorPoint>& points, Value value) {
    std::optional<double> best;
    // The first sample sets the starting value, so an empty history gives nothing instead of a
    // misleading 0.
    for (const MonitorPoint& point : points) best = best ? std::max(*best, value(point)) : value(point);
    return best;
}

template <typename Value>
std::optional<double> mean(const std::vector<MonitorPoint>& points, Value value) {
    if (points.empty()) return std::nullopt;
    double sum = 0;
    for (const MonitorPoint& point : points) sum += value(point);
    // Every sample weighs the same, whatever the time between samples.
    return sum / double(points.size());
}

std::function<QString(double)> percentFormat(QLocale locale) {
    // The locale is captured by value because the function is stored in the chart input and is
    // called after the page function has returned.
    return [locale](double fraction) { return MonitorModel::percent(fraction, locale); };
}

} // namespace

QString absent() {
    return QStringLiteral("\u2013");
}

QString oneDecimal(std::optional<double> value, const QString& unit, const QLocale& locale) {
    // Missing and non-finite readings share the dash, so callers can pass optional readings
    // straight through.
    if (!value || !std::isfinite(*value)) return absent();
    return locale.toString(*value, 'f', 1) + unit;
}

QString whole(double value, const QString& unit) {
    return QString::number(nearest(value)) + unit;
}

QString temperature(std::optional<double> celsius, const QLocale& locale) {
    return oneDecimal(celsius, QStringLiteral(" \u00b0C"), locale);
}

QString byteText(double bytes, const QLocale& locale) {
    // This and memoryText differ only in the flag handed to the formatter; keep to one of them for
    // a given quantity so that its texts agree.
    return MonitorFormat::compact(nearest(bytes), false, locale);
}

QString memoryText(double bytes, const QLocale& locale) {
    return MonitorFormat::compact(nearest(bytes), true, locale);
}

QString rateText(double bytesPerSecond, const QLocale& locale) {
    // The sign is dropped because writes and uploads are charted as negative values: the axis and
    // legend of those charts should still show a plain rate.
    return MonitorFormat::rate(std::abs(bytesPerSecond), locale);
}

QString gibibytes(double value, const QLocale& locale) {
    // Rounding to tenths comes before the whole-number test, so 15.96 becomes 16 and reads "16
    // GiB" instead of "16.0 GiB", while 7.46 keeps its decimal as 7.5.
    double rounded = std::round(value * 10) / 10;
    bool isWhole = rounded == std::floor(rounded);
    return locale.toString(rounded, 'f', isWhole ? 0 : 1) + QStringLiteral(" GiB");
}

QString fanAxis(double rpm, const QLocale& locale) {
    if (!std::isfinite(rpm)) return absent();
    // Below 1000 the fraction is cut off, not rounded, so 999.9 reads 999 and never shows as 1000
    // without the "k".
    if (rpm < 1000) return QString::number(static_cast<long long>(std::trunc(rpm)));
    // Dividing by 100, rounding and dividing by 10 keeps one decimal of the thousands: 2460 gives
    // 25 and then "2.5k", and 3000 gives "3k".
    double thousands = std::round(rpm / 100) / 10;
    bool isWhole = thousands == std::floor(thousands);
    return locale.toString(thousands, 'f', isWhole ? 0 : 1) + QStringLiteral("k");
}

QString fanSpeed(double rpm, const QLocale& locale) {
    // The number goes through the locale, unlike in whole(), so thousands are grouped the way the
    // user's language does it.
    return locale.toString(nearest(rpm)) + QLatin1Char(' ') + t("monitor.rpm");
}

// The sidebar.

std::vector<MonitorSection> visibleSections(const SystemSnapshot& snapshot, const ThermalData& thermal,
                                            const std::vector<MonitorPoint>& history) {
    // These four sections are present whatever the machine reports; the others are added below
    // only when there is a reading for them. The order here is the order of the returned list.
    std::vector<MonitorSection> sections{MonitorSection::cpu, MonitorSection::memory, MonitorSection::disk,
                                         MonitorSection::network};
    // A graphics load alone is enough for the temperature section, so a machine reporting only
    // that gets both this section and the graphics one.
    if (!thermal.sensors.empty() || !thermal.fans.empty() || thermal.gpuLoad) sections.push_back(MonitorSection::temperature);
    if (thermal.gpuLoad) sections.push_back(MonitorSection::gpu);
    // The newest history entry also counts, so the section stays when the snapshot lacks a battery
    // but the last sample had one.
    if (snapshot.battery || (!history.empty() && history.back().battery)) sections.push_back(MonitorSection::battery);
    return sections;
}

QString liveValue(MonitorSection section, const DetailData& data, const ThermalData& thermal, const QLocale& locale) {
    // The monitor sections read the newest sample inside the range; temperature and graphics load
    // come from the separate thermal reading and do not depend on it.
    const MonitorPoint* last = lastPoint(data);
    switch (section) {
    case MonitorSection::cpu:
        return last ? MonitorModel::percent(last->cpu, locale) : absent();
    case MonitorSection::memory:
        // Used memory is the sum of the app, wired and compressed parts, the same sum as on the
        // memory page, so the two figures agree.
        return last ? memoryText(last->memoryApp + last->memoryWired + last->memoryCompressed, locale) : absent();
    case MonitorSection::disk:
        return last ? byteText(last->diskFree, locale) : absent();
    case MonitorSection::network:
        return down + (last ? rateText(last->netDown, locale) : absent());
    case MonitorSection::temperature:
        if (auto headline = thermal.headline()) return ThermalFormat::degrees(*headline);
        return absent();
    case MonitorSection::gpu:
        return DetailFormat::percent(thermal.gpuLoad, locale);
    case MonitorSection::battery:
        // The battery charge is stored as 0 to 100, while the formatter takes a fraction: 80 is
        // passed as 0.8.
        if (last && last->battery) return MonitorModel::percent(*last->battery / 100, locale);
        return absent();
    }
    // Reached only for a value outside the listed sections.
    return absent();
}

// Processor.

CPU cpu(const DetailData& data, const Live& live, const QLocale& locale) {
    CPU page;
    const MonitorPoint* last = lastPoint(data);
    auto load = [](const MonitorPoint& point) { return point.cpu; };
    // Reads one field of the newest sample through a member pointer; without a sample the tile
    // shows the dash instead of 0%.
    auto opt = [](const MonitorPoint* point, double MonitorPoint::*field) -> std::optional<double> {
        if (!point) return std::nullopt;
        return point->*field;
    };
    // Average and peak cover the samples of the chosen range, so they change with it; the other
    // tiles show the newest sample.
    page.tiles = {
        {t("monitor.now"), DetailFormat::percent(opt(last, &MonitorPoint::cpu), locale), {}, colour(Theme::cyan)},
        {t("monitor.statAverage"), DetailFormat::percent(mean(data.points, load), locale), {}, colour(Theme::violet)},
        {t("monitor.statPeak"), DetailFormat::percent(maximum(data.points, load), locale), {}, colour(Theme::magenta)},
        {t("monitor.cpuUser"), DetailFormat::percent(opt(last, &MonitorPoint::user), locale), {}, colour(Theme::cyan)},
        {t("monitor.cpuSystem"), DetailFormat::percent(opt(last, &MonitorPoint::system), locale), {}, colour(Theme::violet)},
    };
    // The tile needs exactly three load values; any other count, or no snapshot, leaves it out.
    if (live.snapshot && live.snapshot->loadAverage.size() == 3) {
        QStringList parts;
        for (double value : live.snapshot->loadAverage) parts << locale.toString(value, 'f', 2);
        page.tiles.push_back({t("monitor.loadAverage"), parts.join(QStringLiteral(" \u00b7 ")), {}, colour(Theme::amber), 150});
    }

    auto format = percentFormat(locale);
    // The order of the series is the stacking order, with the system share at the bottom. A sample
    // with 0.1 system and 0.3 user draws the user area from 0.1 to 0.4, so the upper edge is their
    // sum.
    auto system = makeSeries("system", t("monitor.cpuSystem"), colour(Theme::violet), ChartSeries::Style::area, format);
    system.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return std::optional(point.system); });
    auto user = makeSeries("user", t("monitor.cpuUser"), colour(Theme::cyan), ChartSeries::Style::area, format);
    user.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return std::optional(point.user); });
    page.chart.series = {std::move(system), std::move(user)};
    page.chart.range = data.range;
    // A fixed domain keeps the scale from 0 to 100% even when the load is low; the values are
    // fractions.
    page.chart.domain = ChartDomain{0, 1};
    page.chart.stacked = true;
    page.chart.axisLabel = format;

    page.heat.reserve(data.points.size());
    // Uses the same time offsets as the chart, so a column of the heat map and a chart point of
    // the same sample share their x.
    for (const MonitorPoint& point : data.points) page.heat.push_back({point.time - data.end, point.cores});
    double cores = last ? double(last->cores.size()) : 0;
    // Ten points per core plus 46, held between 110 and 220: 8 cores give 126, 4 cores would give
    // 86 and get 110, and 24 would give 286 and get 220.
    page.coresHeight = std::clamp(10 * cores + 46, 110.0, 220.0);
    return page;
}

// Memory.

Memory memory(const DetailData& data, const Live& live, const QLocale& locale) {
    Memory page;
    const MonitorPoint* last = lastPoint(data);
    // Without a sample the memory fields count as 0, not as absent, so these tiles show a zero
    // amount where the processor page shows a dash.
    auto value = [&](double MonitorPoint::*field) { return last ? last->*field : 0.0; };
    double total = live.snapshot ? double(live.snapshot->memory.total) : 0;
    double used = value(&MonitorPoint::memoryApp) + value(&MonitorPoint::memoryWired) + value(&MonitorPoint::memoryCompressed);
    double swapTotal = live.snapshot ? double(live.snapshot->memory.swapTotal) : 0;
    // A machine without configured swap reports a total of 0; this flag also decides on the swap
    // tile in the first branch below.
    page.hasSwap = swapTotal > 0;
    // The same flag selects the tiles and the split of the chart, so the page keeps to one of two
    // layouts.
    page.hasPressure = live.synthetic;
    if (!live.synthetic) {
        // Taking the smaller of used and total keeps the difference from going below zero when the
        // two readings disagree.
        double available = live.snapshot ? double(live.snapshot->memory.total - std::min(live.snapshot->memory.used,
                                                                                          live.snapshot->memory.total))
                                         : 0;
        page.tiles = {
            {t("monitor.memUsed"), memoryText(used, locale),
             text(QStringLiteral("monitor.ofTotal"), {memoryText(total, locale)}), colour(Theme::cyan)},
            {t("monitor.memCache"), memoryText(value(&MonitorPoint::memoryCached), locale), {}, colour(Theme::blue)},
            {t("monitor.memAvailable"), memoryText(available, locale), {}, colour(Theme::mint)},
        };
        if (page.hasSwap)
            page.tiles.push_back({t("monitor.memSwap"), memoryText(value(&MonitorPoint::swap), locale),
                                  text(QStringLiteral("monitor.ofTotal"), {memoryText(swapTotal, locale)}),
                                  colour(Theme::amber)});
    } else {
        // This layout shows each part in its own tile, and its swap tile does not depend on
        // hasSwap.
        page.tiles = {
            {t("monitor.memUsed"), memoryText(used, locale),
             text(QStringLiteral("monitor.ofTotal"), {memoryText(total, locale)}), colour(Theme::cyan)},
            {t("monitor.memApp"), memoryText(value(&MonitorPoint::memoryApp), locale), {}, colour(Theme::cyan)},
            {t("monitor.memWired"), memoryText(value(&MonitorPoint::memoryWired), locale), {}, colour(Theme::violet)},
            {t("monitor.memCompressed"), memoryText(value(&MonitorPoint::memoryCompressed), locale), {}, colour(Theme::magenta)},
            {t("monitor.memCached"), memoryText(value(&MonitorPoint::memoryCached), locale), {}, colour(Theme::blue)},
            {t("monitor.memSwap"), memoryText(value(&MonitorPoint::swap), locale), {}, colour(Theme::amber)},
        };
    }

    // The chart's y values are in GiB, so the legend multiplies back to bytes before formatting,
    // while the axis function takes the GiB value as it is. Changing the unit of one means
    // changing the points and both functions.
    auto format = [locale](double value) { return memoryText(value * gibibyte, locale); };
    auto axis = [locale](double value) { return gibibytes(value, locale); };
    auto series = [&](const char* id, const char* key, ChartColor tint, double MonitorPoint::*field) {
        // Builds one area from a single memory field: 8589934592 bytes become a y of 8.
        auto made = makeSeries(id, t(key), tint, ChartSeries::Style::area, format);
        made.points = pointsOf(data.points, data.end,
                               [field](const MonitorPoint& point) { return std::optional(point.*field / gibibyte); });
        return made;
    };
    if (live.synthetic) {
        // Listed from the bottom of the stack upwards. The first three add up to used memory, so
        // the cache sits on top of the used part.
        page.chart.series = {series("wired", "monitor.memWired", colour(Theme::violet), &MonitorPoint::memoryWired),
                             series("compressed", "monitor.memCompressed", colour(Theme::magenta), &MonitorPoint::memoryCompressed),
                             series("app", "monitor.memApp", colour(Theme::cyan), &MonitorPoint::memoryApp),
                             series("cached", "monitor.memCached", colour(Theme::blue, 0.6), &MonitorPoint::memoryCached)};
    } else {
        // Here the used parts are drawn as one area with the cache above it, matching the tiles of
        // this layout.
        auto inUse = makeSeries("used", t("monitor.memUsed"), colour(Theme::cyan), ChartSeries::Style::area, format);
        inUse.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) {
            return std::optional((point.memoryApp + point.memoryWired + point.memoryCompressed) / gibibyte);
        });
        page.chart.series = {std::move(inUse),
                             series("cached", "monitor.memCache", colour(Theme::blue, 0.6), &MonitorPoint::memoryCached)};
    }
    page.chart.range = data.range;
    // The top is the machine's memory, so the height of the stack shows how full it is. Without a
    // snapshot the total is 0, and the minimum of 1 GiB keeps the domain from collapsing.
    page.chart.domain = ChartDomain{0, std::max(1.0, total / gibibyte)};
    page.chart.stacked = true;
    page.chart.axisLabel = axis;

    // Swap gets a chart of its own without a fixed domain, so it is scaled to its own values and
    // small amounts are not flattened by the size of main memory.
    page.swap.series = {series("swap", "monitor.memSwap", colour(Theme::amber), &MonitorPoint::swap)};
    page.swap.range = data.range;
    page.swap.axisLabel = axis;

    // Critical pressure (2) reads as level 3; the tint keeps the unmapped value.
    auto level = [](int pressure) { return pressure >= 2 ? 3 : std::max(pressure, 0); };
    // No sample counts as pressure 0, which reads as nominal. A pressure of 1 stays 1, so the name
    // for level 2 does not occur on this page.
    int pressure = last ? last->pressure : 0;
    page.pressure = DetailFormat::level(level(pressure));
    page.pressureTint = StateStripLayout::color(pressure);
    page.strip.reserve(data.points.size());
    for (const MonitorPoint& point : data.points) page.strip.push_back({point.time - data.end, level(point.pressure)});
    // The ends of the strip use the axis wording: for a range of 300 s they read "−5 min" and the
    // text for now.
    page.stripStart = ChartTime::label(-data.range, data.range, locale);
    page.stripEnd = ChartTime::label(0, data.range, locale);
    return page;
}

// Disk.

Disk disk(const DetailData& data, const Live& live, const std::vector<VolumeInfo>& volumes, const QLocale& locale) {
    Disk page;
    const MonitorPoint* last = lastPoint(data);
    SystemSnapshot none;
    const SystemSnapshot& snapshot = live.snapshot ? *live.snapshot : none;
    SessionTotals noTotals;
    const SessionTotals& session = live.session ? *live.session : noTotals;
    // The share is worked out from used and free, not from the total, with the same helper as for
    // the volumes below.
    double used = usedShare(double(snapshot.disk.used), double(snapshot.disk.free));
    auto read = [](const MonitorPoint& point) { return point.diskRead; };
    auto write = [](const MonitorPoint& point) { return point.diskWrite; };
    // Turns an optional rate into text with a dash for none, so the newest values and the peaks of
    // an empty range are handled alike.
    auto rate = [&](std::optional<double> value) { return value ? rateText(*value, locale) : absent(); };
    QString peak = t("monitor.tempMax") + QLatin1Char(' ');
    // The free space comes from the newest sample, but the total beside it comes from the
    // snapshot. Peaks cover the chosen range, while the last tile holds the session's totals,
    // which do not depend on it.
    page.tiles = {
        {t("monitor.diskFree"), last ? byteText(last->diskFree, locale) : absent(),
         text(QStringLiteral("monitor.ofTotal"), {byteText(double(snapshot.disk.total), locale)}), colour(Theme::cyan)},
        {t("monitor.memUsed"), MonitorModel::percent(used, locale), {}, colour(Theme::violet)},
        {t("monitor.diskRead"), rate(last ? std::optional(last->diskRead) : std::nullopt),
         peak + rate(maximum(data.points, read)), colour(Theme::cyan)},
        {t("monitor.diskWrite"), rate(last ? std::optional(last->diskWrite) : std::nullopt),
         peak + rate(maximum(data.points, write)), colour(Theme::magenta)},
        {t("monitor.session"), down + byteText(session.read, locale), up + byteText(session.written, locale),
         colour(Theme::amber)},
    };

    auto format = [locale](double value) { return rateText(value, locale); };
    auto reads = makeSeries("read", t("monitor.diskRead"), colour(Theme::cyan), ChartSeries::Style::area, format);
    reads.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return std::optional(point.diskRead); });
    auto writes = makeSeries("write", t("monitor.diskWrite"), colour(Theme::magenta), ChartSeries::Style::area, format);
    // Writes are negated so that they hang below the zero line while reads rise above it. The peak
    // tile uses the unchanged values, and rateText drops the sign for the legend.
    writes.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return std::optional(-point.diskWrite); });
    // The chart is neither stacked nor given a domain, so both areas start at 0 and the scale fits
    // the data. A read peak of 40 and a write peak of 12 give a step of 20 and a domain of -20 to
    // 40.
    page.chart.series = {std::move(reads), std::move(writes)};
    page.chart.range = data.range;
    page.chart.axisLabel = format;

    for (const VolumeInfo& volume : volumes) {
        // The colour changes only above 0.9, so a volume at exactly 90% keeps the normal one.
        double share = usedShare(double(volume.used), double(volume.free));
        page.volumes.push_back({QString::fromStdString(volume.name), share,
                                colour(share > 0.9 ? Theme::magenta : Theme::cyan),
                                byteText(double(volume.free), locale) + QStringLiteral(" / ") +
                                    byteText(double(volume.total), locale)});
    }
    return page;
}

// Network.

Network network(const DetailData& data, const Live& live, const QLocale& locale) {
    Network page;
    const MonitorPoint* last = lastPoint(data);
    SessionTotals noTotals;
    // Without live session totals a default object is read, which must outlive this reference and
    // therefore stands in the function's own scope.
    const SessionTotals& session = live.session ? *live.session : noTotals;
    auto downRate = [](const MonitorPoint& point) { return point.netDown; };
    auto upRate = [](const MonitorPoint& point) { return point.netUp; };
    auto rate = [&](std::optional<double> value) { return value ? rateText(*value, locale) : absent(); };
    // The notes with the diameter sign are means over the range, and the arrows mark the direction
    // of a peak or a session total.
    page.tiles = {
        {t("monitor.download"), rate(last ? std::optional(last->netDown) : std::nullopt),
         diameter + rate(mean(data.points, downRate)), colour(Theme::cyan)},
        {t("monitor.statPeak"), down + rate(maximum(data.points, downRate)), {}, colour(Theme::cyan)},
        {t("monitor.upload"), rate(last ? std::optional(last->netUp) : std::nullopt),
         diameter + rate(mean(data.points, upRate)), colour(Theme::magenta)},
        {t("monitor.statPeak"), up + rate(maximum(data.points, upRate)), {}, colour(Theme::magenta)},
        {t("monitor.session"), down + byteText(session.down, locale), up + byteText(session.up, locale), colour(Theme::amber)},
    };
    auto format = [locale](double value) { return rateText(value, locale); };
    auto downs = makeSeries("down", t("monitor.download"), colour(Theme::cyan), ChartSeries::Style::area, format);
    downs.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return std::optional(point.netDown); });
    auto ups = makeSeries("up", t("monitor.upload"), colour(Theme::magenta), ChartSeries::Style::area, format);
    // Uploads are negated for the same mirrored picture as disk writes: downloads above zero,
    // uploads below. The domain is left open so that it can extend below 0.
    ups.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return std::optional(-point.netUp); });
    page.chart.series = {std::move(downs), std::move(ups)};
    page.chart.range = data.range;
    page.chart.axisLabel = format;
    if (live.snapshot)
        for (const InterfaceSample& sample : live.snapshot->network.interfaces)
            page.interfaces.push_back({QString::fromStdString(sample.name), sample.down, sample.up});
    // Each row takes 24 points on top of 46, up to 132: one interface gives 70, three give 118,
    // and four would give 142 but get 132. Without interfaces the height keeps its default.
    if (!page.interfaces.empty()) page.interfacesHeight = std::min(24.0 * double(page.interfaces.size()) + 46, 132.0);
    return page;
}

// Graphics processor.

GPU gpu(const DetailData& data, const Live& live, const QLocale& locale) {
    GPU page;
    ThermalData none;
    const ThermalData& thermal = live.thermal ? *live.thermal : none;
    // Collected apart because a thermal sample may lack a load; counting a missing one as 0 would
    // pull the average down.
    std::vector<double> loads;
    bool hasTemperature = false;
    for (const ThermalPoint& point : data.thermal) {
        if (point.gpuLoad) loads.push_back(*point.gpuLoad);
        hasTemperature = hasTemperature || point.gpu.has_value();
    }
    // Both stay empty when no sample in the range had a load, and their tiles then show the dash.
    std::optional<double> average, peak;
    if (!loads.empty()) {
        average = std::accumulate(loads.begin(), loads.end(), 0.0) / double(loads.size());
        peak = *std::max_element(loads.begin(), loads.end());
    }
    page.tiles = {
        {t("monitor.now"), DetailFormat::percent(thermal.gpuLoad, locale), {}, colour(Theme::cyan)},
        {t("monitor.statAverage"), DetailFormat::percent(average, locale), {}, colour(Theme::violet)},
        {t("monitor.statPeak"), DetailFormat::percent(peak, locale), {}, colour(Theme::magenta)},
    };
    // The temperature tile exists only while the live reading has sensors for this group. Its tint
    // follows the average, and the hottest sensor appears only in the note.
    if (auto a = thermal.average(ThermalGroup::gpu)) {
        std::optional<QString> note;
        if (auto h = thermal.hottest(ThermalGroup::gpu)) note = t("monitor.tempMax") + QLatin1Char(' ') + temperature(h, locale);
        page.tiles.push_back({t("monitor.temperature"), temperature(a, locale), note, heat(*a)});
    }
    if (thermal.gpuName)
        page.tiles.push_back({t("monitor.gpu"), QString::fromStdString(*thermal.gpuName), {}, colour(Theme::amber), 170});

    auto load = makeSeries("load", t("monitor.gpuLoad"), colour(Theme::violet), ChartSeries::Style::area, percentFormat(locale));
    // These points come from the thermal history, not the monitor history, but are measured from
    // the same end, so the pages' time axes agree.
    load.points = pointsOf(data.thermal, data.end, [](const ThermalPoint& point) { return point.gpuLoad; });
    page.chart.series.push_back(std::move(load));
    // The line depends on the history, not on the live reading, so it stays while the range still
    // holds a temperature.
    if (hasTemperature) {
        auto temperatures = makeSeries("temperature", t("monitor.temperature"), colour(Theme::amber), ChartSeries::Style::line,
                                       [locale](double value) { return temperature(value, locale); }, true);
        temperatures.points = pointsOf(data.thermal, data.end, [](const ThermalPoint& point) { return point.gpu; });
        page.chart.series.push_back(std::move(temperatures));
        // The top of the right axis stands for 120 degrees. Against the left domain of 0 to 1, a
        // temperature of 60 is drawn at 0.5, level with a load of 50%.
        page.chart.rightAxis = ChartRightAxis{120, [](double value) { return whole(value, QStringLiteral("\u00b0")); }};
    }
    page.chart.range = data.range;
    page.chart.domain = ChartDomain{0, 1};
    page.chart.axisLabel = percentFormat(locale);
    // The text is set when the live reading has no load, even if older samples still have one; it
    // is meant for a plot without samples.
    if (!thermal.gpuLoad) page.chart.emptyText = t("monitor.noGpuLoad");
    return page;
}

// Battery.

Battery battery(const DetailData& data, const Live& live, const QLocale& locale) {
    Battery page;
    const MonitorPoint* last = lastPoint(data);
    // Without a snapshot there is no battery sample either. Charging is tested before plugged in
    // below, since a charging battery would otherwise show only as plugged in.
    const std::optional<BatterySample> sample = live.snapshot ? live.snapshot->battery : std::nullopt;
    // Without a battery the machine is not "on battery": it has none, and the page says so.
    const char* state = !sample ? "monitor.noBattery"
                        : sample->isCharging ? "monitor.charging"
                        : sample->isPluggedIn ? "monitor.pluggedIn"
                                              : "monitor.onBattery";
    // Charge values run from 0 to 100 and are divided here for the formatter, so the tile, legend
    // and axis can all pass them as stored.
    auto percentOfPercent = [locale](double value) { return MonitorModel::percent(value / 100, locale); };
    auto watts = [locale](std::optional<double> value) { return oneDecimal(value, QStringLiteral(" W"), locale); };
    // Charge and power come from the newest sample in the range, but the state text comes from the
    // live snapshot.
    page.tiles = {
        {t("monitor.batteryCharge"), last && last->battery ? percentOfPercent(*last->battery) : absent(), {}, colour(Theme::mint)},
        {t("monitor.batteryPower"), watts(last ? last->batteryPower : std::nullopt), t(state), colour(Theme::amber)},
        {t("monitor.systemPower"), watts(last ? last->systemPower : std::nullopt), {}, colour(Theme::cyan)},
    };
    if (sample) {
        // An adapter reported with less than 1 W gets no tile.
        if (sample->adapterWatts && *sample->adapterWatts >= 1)
            page.tiles.push_back({t("monitor.adapter"), QString::number(*sample->adapterWatts) + QStringLiteral(" W"), {}, colour(Theme::violet)});
        if (sample->cycleCount)
            page.tiles.push_back({t("monitor.cycles"), locale.toString(*sample->cycleCount), {}, colour(Theme::violet)});
        // Health is passed on undivided, so unlike the charge it must already be a fraction.
        if (sample->health)
            page.tiles.push_back({t("monitor.health"), MonitorModel::percent(*sample->health, locale), {}, colour(Theme::mint)});
    }

    auto charge = makeSeries("charge", t("monitor.batteryCharge"), colour(Theme::mint), ChartSeries::Style::area, percentOfPercent);
    // Samples without a charge leave no point, so the line joins their neighbours and does not
    // drop to 0.
    charge.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return point.battery; });
    page.charge.series = {std::move(charge)};
    page.charge.range = data.range;
    page.charge.domain = ChartDomain{0, 100};
    page.charge.axisLabel = percentOfPercent;
    if (!sample) page.charge.emptyText = t("monitor.noBatteryHere");

    // One sample with either reading is enough for the power chart; with none, page.power is left
    // unassigned.
    bool hasPower = std::any_of(data.points.begin(), data.points.end(),
                                [](const MonitorPoint& point) { return point.systemPower || point.batteryPower; });
    if (hasPower) {
        auto format = [watts](double value) { return watts(value); };
        auto system = makeSeries("system", t("monitor.systemPower"), colour(Theme::cyan), ChartSeries::Style::area, format);
        system.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return point.systemPower; });
        auto drawn = makeSeries("battery", t("monitor.batteryPower"), colour(Theme::amber), ChartSeries::Style::line, format);
        // The two power series may differ in their number of points, because each skips its own
        // missing readings. That does no harm here, since the chart is not stacked.
        drawn.points = pointsOf(data.points, data.end, [](const MonitorPoint& point) { return point.batteryPower; });
        TimeChartInput power;
        power.series = {std::move(system), std::move(drawn)};
        power.range = data.range;
        // Axis marks are rounded to whole watts, while the legend keeps one decimal through
        // `format`.
        power.axisLabel = [](double value) { return whole(value, QStringLiteral(" W")); };
        page.power = std::move(power);
    }
    return page;
}

// Temperatures.

QString groupTitle(ThermalGroup group) {
    // There is no default case, so a compiler can warn when a new group is added without a title;
    // a value outside the list gives an empty text.
    switch (group) {
    case ThermalGroup::cpu: return t("monitor.cpu");
    case ThermalGroup::gpu: return t("monitor.gpu");
    case ThermalGroup::soc: return t("monitor.soc");
    case ThermalGroup::memory: return t("monitor.memory");
    case ThermalGroup::ssd: return t("monitor.groupSSD");
    case ThermalGroup::battery: return t("monitor.groupBattery");
    case ThermalGroup::ambient: return t("monitor.groupAmbient");
    case ThermalGroup::other: return t("monitor.groupOther");
    }
    return {};
}

ChartColor groupColour(ThermalGroup group) {
    // A group keeps its colour in the chart and in its row, because both ask here; a new group
    // needs an entry here as well as in groupTitle.
    switch (group) {
    case ThermalGroup::cpu: return {Theme::magenta};
    case ThermalGroup::gpu: return {Theme::amber};
    case ThermalGroup::soc: return {Theme::violet};
    case ThermalGroup::memory: return {Theme::blue};
    case ThermalGroup::ssd: return {Theme::cyan};
    case ThermalGroup::battery: return {Theme::mint};
    case ThermalGroup::ambient: return {Theme::white, 0.75};
    case ThermalGroup::other: return {{0.75, 0.6, 0.5}};
    }
    return {};
}

ChartDomain thermalDomain(const std::vector<ThermalPoint>& points, const std::vector<ThermalGroup>& groups,
                          const std::set<std::string>& hidden) {
    // Starting from opposite infinities lets the first finite value set both ends, and a lowest
    // value that is still infinite shows that nothing was taken.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    auto take = [&](double value) {
        // A single non-finite reading would otherwise spoil the bounds for the whole chart.
        if (!std::isfinite(value)) return;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    };
    bool peak = !hidden.count("cpuPeak");
    for (const ThermalPoint& point : points) {
        for (ThermalGroup group : groups) {
            // The hidden set holds series ids, so this must use the same id that thermal() gives
            // to the group's line. Skipping hidden groups lets the scale close in on the visible
            // lines.
            if (hidden.count(std::string(rawValue(group)))) continue;
            if (auto found = point.groups.find(group); found != point.groups.end()) take(found->second);
        }
        // The processor's peak line has its own id and can be hidden apart from the processor
        // group, so it is tested separately.
        if (peak && point.cpuPeak) take(*point.cpuPeak);
    }
    // No visible reading leaves nothing to fit, and a usual range of temperatures is used instead.
    if (!std::isfinite(lowest)) return {20, 80};
    // A margin is added before widening to tens: readings from 41 to 67 give 30 to 70. Readings
    // from 45 to 52 give 40 to 60, which is under the minimum span of 30, so the top moves to 70.
    double lower = std::floor((lowest - 2) / 10) * 10;
    double upper = std::ceil((highest + 1) / 10) * 10;
    if (upper - lower < 30) upper = lower + 30;
    return {lower, upper};
}

std::vector<FanPoint> fanCurve(const std::vector<ThermalPoint>& history) {
    std::vector<FanPoint> points;
    if (history.empty()) return points;
    double first = history.front().time;
    double last = history.back().time;
    // At least one second, so a history with a single entry does not divide by zero.
    double span = last - first > 1 ? last - first : 1;
    for (const ThermalPoint& point : history) {
        // A point needs both coordinates, so samples without a processor temperature or without
        // fans are left out; they still count towards the span.
        if (!point.cpu || point.fans.empty()) continue;
        // Pairs the temperature with the fastest fan and an age from 0 for the newest entry to 1
        // for the oldest. In a history from 100 to 400, an entry at 325 gets 75 / 300 = 0.25.
        points.push_back({*point.cpu, *std::max_element(point.fans.begin(), point.fans.end()), (last - point.time) / span});
    }
    return points;
}

Thermal thermal(const DetailData& data, const Live& live, const std::set<std::string>& hidden,
                std::optional<double> fanLimit, const QLocale& locale) {
    Thermal page;
    ThermalData none;
    const ThermalData& now = live.thermal ? *live.thermal : none;
    // Groups are taken from the history and not from the live reading, so a group that has just
    // stopped reporting keeps its line and row. They follow the order of allThermalGroups, which
    // also decides which three get tiles.
    for (ThermalGroup group : allThermalGroups)
        if (std::any_of(data.thermal.begin(), data.thermal.end(),
                        [group](const ThermalPoint& point) { return point.groups.count(group) > 0; }))
            page.groups.push_back(group);

    auto degrees = [locale](double value) { return temperature(value, locale); };
    // Tiles: the first three groups, the hottest sensor, the fans, the pressure.
    for (std::size_t index = 0; index < page.groups.size() && index < 3; ++index) {
        ThermalGroup group = page.groups[index];
        // A group known only from the history has no live average; its tile then shows the dash in
        // a neutral colour.
        auto average = now.average(group);
        std::optional<QString> note;
        if (auto hottest = now.hottest(group)) note = t("monitor.tempMax") + QLatin1Char(' ') + temperature(hottest, locale);
        page.tiles.push_back({groupTitle(group), temperature(average, locale), note,
                              average ? heat(*average) : colour(Theme::cyan)});
    }
    if (!now.sensors.empty()) {
        // Starting from the first sensor is possible because the list was found not to be empty.
        // Only a strictly hotter one replaces it, so the earlier sensor keeps a tie.
        const ThermalSensor* hottest = &now.sensors.front();
        for (const ThermalSensor& sensor : now.sensors)
            if (sensor.celsius > hottest->celsius) hottest = &sensor;
        page.tiles.push_back({t("monitor.hottest"), temperature(hottest->celsius, locale), groupTitle(hottest->group),
                              heat(hottest->celsius)});
    }
    if (now.fans.empty()) {
        page.tiles.push_back({t("monitor.fans"), t("monitor.fanless"), {}, colour(Theme::mint)});
    } else {
        // Starting from 0 lets fans that stand still read as 0, which differs from the fanless
        // text above.
        double fastest = 0;
        for (const ThermalFan& fan : now.fans) fastest = std::max(fastest, fan.rpm);
        page.tiles.push_back({t("monitor.fans"), locale.toString(nearest(fastest)), t("monitor.rpm"), colour(Theme::mint)});
    }
    // Only a pressure the machine reports is named.
    if (now.thermalState)
        page.tiles.push_back({t("monitor.thermalPressure"), DetailFormat::level(*now.thermalState), {},
                              StateStripLayout::color(*now.thermalState)});
    else
        page.tiles.push_back({t("monitor.thermalPressure"), t("monitor.notReportedHere"), {}, colour(Theme::white)});

    // Series: a line per group, the processor's peak after it, the fans dashed on the right axis.
    for (ThermalGroup group : page.groups) {
        // The group's raw value serves as the series id, and thermalDomain looks for that same id
        // in the hidden set. Changing one without the other would leave hidden lines influencing
        // the scale.
        auto series = makeSeries(std::string(rawValue(group)), groupTitle(group), groupColour(group),
                                 ChartSeries::Style::line, degrees);
        // Samples without this group are skipped, so a sensor that comes and goes does not pull
        // the line down to 0.
        series.points = pointsOf(data.thermal, data.end, [group](const ThermalPoint& point) -> std::optional<double> {
            auto found = point.groups.find(group);
            if (found == point.groups.end()) return std::nullopt;
            return found->second;
        });
        page.chart.series.push_back(std::move(series));
        if (group == ThermalGroup::cpu) {
            auto peak = makeSeries("cpuPeak", t("monitor.cpu") + QLatin1Char(' ') + t("monitor.tempMax"), {Theme::white, 0.45},
                                   ChartSeries::Style::line, degrees);
            // The peak is a reading of its own in each sample and is not worked out from the
            // group's average line.
            peak.points = pointsOf(data.thermal, data.end, [](const ThermalPoint& point) { return point.cpuPeak; });
            page.chart.series.push_back(std::move(peak));
        }
    }
    auto speed = [locale](double value) { return fanSpeed(value, locale); };
    for (std::size_t fan = 0; fan < now.fans.size(); ++fan) {
        // Ids count from 0 and titles from 1, so "fan0" is shown as fan 1. The first fan is drawn
        // at full opacity and the others at 0.6 to tell them apart.
        auto series = makeSeries("fan" + std::to_string(fan), text(QStringLiteral("monitor.fan"), {QString::number(fan + 1)}),
                                 {Theme::mint, fan == 0 ? 1.0 : 0.6}, ChartSeries::Style::dashed, speed, true);
        series.points = pointsOf(data.thermal, data.end, [fan](const ThermalPoint& point) -> std::optional<double> {
            // The fans are those of the live reading, and an older sample may have fewer; without
            // this test the index could run past its list.
            if (point.fans.size() <= fan) return std::nullopt;
            return point.fans[fan];
        });
        page.chart.series.push_back(std::move(series));
    }
    page.chart.range = data.range;
    // Only temperatures shape the left domain; fan speeds belong to the right axis and would
    // stretch the scale into the thousands.
    page.chart.domain = thermalDomain(data.thermal, page.groups, hidden);
    page.chart.axisLabel = [](double value) { return whole(value, QStringLiteral("\u00b0")); };
    // With a limit of 6000 and a left domain of 30 to 70, a fan at 3000 is drawn at the height of
    // 50 degrees.
    if (!now.fans.empty() && fanLimit)
        page.chart.rightAxis = ChartRightAxis{*fanLimit, [locale](double value) { return fanAxis(value, locale); }};
    // Hidden series are still built above, so the legend can list them; the set tells the chart
    // which ones are switched off.
    page.chart.hidden = hidden;
    if (now.sensors.empty() && now.fans.empty() && page.groups.empty()) page.chart.emptyText = t("monitor.noSensorsHere");

    page.strip.reserve(data.thermal.size());
    // Samples without a reported state leave no entry instead of counting as nominal.
    for (const ThermalPoint& point : data.thermal)
        if (point.state) page.strip.push_back({point.time - data.end, *point.state});

    for (ThermalGroup group : page.groups) {
        GroupRow row{group, groupTitle(group), groupColour(group)};
        std::vector<double> values;
        // The row's figures cover the chosen range, whereas the tiles above show the live average.
        for (const ThermalPoint& point : data.thermal)
            if (auto found = point.groups.find(group); found != point.groups.end()) values.push_back(found->second);
        // min_element and max_element must not be dereferenced on an empty list. The groups were
        // chosen from this same history, so there is normally at least one value.
        if (!values.empty()) {
            row.low = *std::min_element(values.begin(), values.end());
            row.high = *std::max_element(values.begin(), values.end());
            row.average = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
        }
        page.rows.push_back(std::move(row));
    }
    // The curve is offered as soon as the live reading has fans; its list can still be empty if no
    // sample in the range has both a processor temperature and a fan speed.
    page.fanCurve = !now.fans.empty();
    if (page.fanCurve) page.curve = fanCurve(data.thermal);
    return page;
}

} // namespace vuzavo::DetailPages
