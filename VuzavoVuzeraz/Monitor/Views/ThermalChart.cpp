/*
 * Turns a thermal history into a painted chart with two vertical scales. set stores the data and
 * asks for a repaint when something changed, and paintEvent passes it to the static paint. There
 * geometry first fixes the plot rectangle, the temperature range and the time of the right edge,
 * and the layers place themselves by it. They go from back to front: grid and labels, fans,
 * graphics and peak lines, then the processor's area, heating marks, line and dot.
 */
#include "VuzavoVuzeraz/Monitor/Views/ThermalChart.h"

#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Monitor/ThermalReadings.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double span = 120; // seconds across the plot
// Temperatures at which the gradient gets a stop of its own, besides the two ends of the scale.
constexpr double rampStops[] = {100, 86, 68, 45};

QFont labelFont() { return paint::font(8.5, QFont::Medium, paint::Design::monospaced); }

QPen linePen(const QBrush& brush, double width) {
    QPen pen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

// The heat ramp fixed to the plot, top (high) to bottom (low), with an opacity per location.
QLinearGradient temperatureGradient(const ThermalChart::Geometry& g, double (*opacity)(double)) {
    QLinearGradient gradient(QPointF(0, g.plot.top()), QPointF(0, g.plot.bottom()));
    const double range = g.high - g.low;
    gradient.setColorAt(0, paint::colour(ThermalFormat::heat(g.high), opacity(0)));
    for (double t : rampStops) {
        // A stop on or beyond an end would replace the end's colour or fall outside the 0...1 that
        // a gradient accepts.
        if (t <= g.low || t >= g.high) continue;
        // On a scale from 30 to 80, 68 lands at (80 - 68) / 50 = 0.24, and 100 and 86 are skipped.
        const double at = (g.high - t) / range;
        gradient.setColorAt(at, paint::colour(ThermalFormat::heat(t), opacity(at)));
    }
    gradient.setColorAt(1, paint::colour(ThermalFormat::heat(g.low), opacity(1)));
    return gradient;
}

// The anchor is the text's vertical middle; `side` names the edge of the text that touches it, so
// AlignRight ends the text at the anchor.
void label(QPainter& p, const QString& text, QPointF anchor, Qt::Alignment side, const QColor& colour) {
    const QFont font = labelFont();
    const double w = paint::textWidth(text, font), h = paint::lineHeight(font);
    double x = anchor.x();
    if (side & Qt::AlignRight) x -= w;
    else if (side & Qt::AlignHCenter) x -= w / 2;
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(x, anchor.y() - h / 2, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

ThermalChart::ThermalChart(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(96);
}

void ThermalChart::set(std::vector<ThermalPoint> history, std::optional<double> fanLimit, QString nowLabel) {
    if (history == history_ && fanLimit == fanLimit_ && nowLabel == nowLabel_) return;
    history_ = std::move(history);
    fanLimit_ = fanLimit;
    nowLabel_ = std::move(nowLabel);
    update();
}

double ThermalChart::fanLimit(const std::vector<ThermalFan>& fans, const std::vector<ThermalPoint>& history) {
    return ThermalReadings::fanLimit(fans, history);
}

// The newest time sits on the right edge and times more than `span` seconds older are held at the
// left one. On a plot 240 wide, a point 30 s old lies 60 left of the right edge.
double ThermalChart::Geometry::x(double time) const {
    return plot.right() - std::clamp((now - time) / span, 0.0, 1.0) * plot.width();
}

// Needs high above low; geometry guarantees that with its minimum range of 30 degrees. Values are
// not clamped here.
double ThermalChart::Geometry::y(double celsius) const {
    return plot.bottom() - (celsius - low) * plot.height() / (high - low);
}

ThermalChart::Geometry ThermalChart::geometry(const std::vector<ThermalPoint>& history, bool hasFans, QSizeF size) {
    Geometry g;
    // The margins hold the labels: 26 on the left for degrees, 28 on the right for fan speeds when
    // there are fans, 14 below for the times.
    g.plot = QRectF(26, 5, size.width() - 26 - (hasFans ? 28 : 4), size.height() - 5 - 14);
    g.drawn = g.plot.width() > 20 && g.plot.height() > 20;
    bool any = false;
    double lowest = 0, highest = 0;
    for (const auto& point : history) {
        for (const auto* value : {&point.cpu, &point.cpuPeak, &point.gpu}) {
            if (!*value) continue;
            lowest = any ? std::min(lowest, **value) : **value;
            highest = any ? std::max(highest, **value) : **value;
            any = true;
        }
    }
    if (any) {
        // Rounded outwards to tens with some air: readings from 41 to 67 give floor(3.6) * 10 = 30
        // and ceil(6.8) * 10 = 70. Without a reading the defaults of Geometry stay.
        g.low = std::floor((lowest - 5) / 10) * 10;
        g.high = std::ceil((highest + 1) / 10) * 10;
    }
    // Keeps small wobbles from filling the plot: readings from 52 to 54 give 40 to 60, which is
    // widened to 70.
    if (g.high - g.low < 30) g.high = g.low + 30;
    // Time counts back from the last point, not from the clock, so the history has to be in
    // ascending order.
    g.now = history.empty() ? 0 : history.back().time;
    return g;
}

std::vector<double> ThermalChart::gridValues(double low, double high) {
    std::vector<double> values;
    // A range of 50 still gets a line every 10 degrees; 30 to 90 gets 30, 50, 70 and 90. The 0.1
    // in the loop below absorbs rounding in the sum, so a line at `high` is not lost.
    const double step = high - low > 50 ? 20 : 10;
    for (double v = low; v <= high + 0.1; v += step) values.push_back(v);
    return values;
}

QString ThermalChart::fanLabel(double rpm) {
    if (rpm >= 1000) {
        // Rounds to hundreds first: 2460 becomes 25 / 10 and reads "2.5k". 3000 gives "3.0", whose
        // tail is cut in the locale's own decimal point and zero, leaving "3k".
        QString number = QLocale().toString(std::round(rpm / 100) / 10, 'f', 1);
        const QString zero = QLocale().decimalPoint() + QLocale().zeroDigit();
        if (number.endsWith(zero)) number.chop(zero.size());
        return number + QStringLiteral("k");
    }
    return QString::number(static_cast<long long>(rpm));
}

// Compares each processor reading with the one six places earlier, or with the first while there
// are fewer, so a single noisy step counts less than a lasting climb.
std::vector<std::pair<std::size_t, std::size_t>> ThermalChart::heatingSegments(const std::vector<ThermalPoint>& history) {
    std::vector<std::pair<double, double>> pairs;
    for (const auto& point : history)
        if (point.cpu) pairs.emplace_back(point.time, *point.cpu);
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    for (std::size_t j = 1; j < pairs.size(); ++j) {
        const auto& reference = pairs[j >= 6 ? j - 6 : 0];
        const double dt = pairs[j].first - reference.first, rise = pairs[j].second - reference.second;
        // Both the total rise and the rate must be high enough: 50 to 53 degrees in 12 s is a rise
        // of 3 at 0.25 per second and marks the piece from j - 1 to j. dt is tested first because
        // it is the divisor.
        if (dt > 0 && rise > 1.2 && rise / dt > 0.1) segments.emplace_back(j - 1, j);
    }
    return segments;
}

void ThermalChart::paint(QPainter& p, QSizeF size, const std::vector<ThermalPoint>& history,
                         std::optional<double> fanLimit, const QString& nowLabel) {
    const Geometry g = geometry(history, fanLimit.has_value(), size);
    if (!g.drawn) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF& plot = g.plot;

    for (double v : gridValues(g.low, g.high)) {
        const double y = g.y(v);
        p.setPen(QPen(paint::white(v == g.low ? 0.14 : 0.06), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        label(p, QString::number(static_cast<long long>(v)) + QStringLiteral("\u00B0"), QPointF(plot.left() - 5, y),
              Qt::AlignRight, paint::secondaryText());
    }
    // The fan axis has no grid lines of its own; its labels mark zero, half and the full limit.
    if (fanLimit) {
        for (double f : {0.0, 0.5, 1.0})
            label(p, fanLabel(f * *fanLimit), QPointF(plot.right() + 5, plot.bottom() - f * plot.height()), Qt::AlignLeft,
                  paint::colour(Theme::mint, 0.7));
    }
    p.setPen(QPen(paint::white(0.04), 1));
    for (double seconds : {30.0, 60.0, 90.0}) {
        const double x = plot.right() - seconds * plot.width() / span;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    const double labelY = plot.bottom() + 8;
    label(p, QStringLiteral("\u2212120 s"), QPointF(plot.left(), labelY), Qt::AlignLeft, paint::secondaryText());
    label(p, QStringLiteral("\u221260 s"), QPointF(plot.center().x(), labelY), Qt::AlignHCenter, paint::secondaryText());
    label(p, nowLabel, QPointF(plot.right(), labelY), Qt::AlignRight, paint::secondaryText());

    // A line needs two points. The grid and labels are already drawn, so an empty chart still
    // shows its frame.
    if (history.size() < 2) {
        p.restore();
        return;
    }
    // The small margin keeps strokes that run along the plot's edge from being cut in half.
    p.setClipRect(plot.adjusted(-2, -3, 2, 3));

    if (fanLimit) {
        // Speeds are a share of the limit, and one above it stays on the top edge.
        auto fanY = [&](double rpm) { return plot.bottom() - plot.height() * std::clamp(rpm / *fanLimit, 0.0, 1.0); };
        QPainterPath area;
        QPointF first, last;
        std::size_t fans = 0;
        for (const auto& point : history) {
            // The largest count in the history decides how many lines are drawn below, so a fan
            // missing from some points still gets its line.
            fans = std::max(fans, point.fans.size());
            if (point.fans.empty()) continue;
            // The area follows the fastest fan at each point. Points without fans are skipped,
            // which joins their neighbours with a straight line.
            const QPointF vertex(g.x(point.time), fanY(*std::max_element(point.fans.begin(), point.fans.end())));
            if (area.elementCount() == 0) {
                area.moveTo(vertex);
                first = vertex;
            } else {
                area.lineTo(vertex);
            }
            last = vertex;
        }
        if (area.elementCount() > 0) {
            // Drops to the floor under the last vertex and returns under the first, so the area
            // ends where the fan data does.
            area.lineTo(last.x(), plot.bottom());
            area.lineTo(first.x(), plot.bottom());
            area.closeSubpath();
            QLinearGradient fill(QPointF(0, plot.top()), QPointF(0, plot.bottom()));
            fill.setColorAt(0, paint::colour(Theme::mint, 0.2));
            fill.setColorAt(1, paint::colour(Theme::mint, 0.02));
            p.fillPath(area, fill);
        }
        for (std::size_t k = 0; k < fans; ++k) {
            QPainterPath line;
            for (const auto& point : history) {
                if (point.fans.size() <= k) continue;
                const QPointF vertex(g.x(point.time), fanY(point.fans[k]));
                if (line.elementCount() == 0) line.moveTo(vertex);
                else line.lineTo(vertex);
            }
            QPen pen = linePen(paint::colour(Theme::mint, k == 0 ? 0.9 : 0.5), 1.2);
            pen.setDashPattern({3.5 / 1.2, 2.5 / 1.2}); // Qt counts dashes in line widths
            p.strokePath(line, pen);
        }
    }

    // Builds the line of one optional member; points that lack it are bridged, and the path stays
    // empty when none has it.
    auto series = [&](std::optional<double> ThermalPoint::*member) {
        QPainterPath line;
        for (const auto& point : history) {
            if (!(point.*member)) continue;
            const QPointF vertex(g.x(point.time), g.y(*(point.*member)));
            if (line.elementCount() == 0) line.moveTo(vertex);
            else line.lineTo(vertex);
        }
        return line;
    };
    p.strokePath(series(&ThermalPoint::gpu), linePen(paint::colour(Theme::amber, 0.85), 1.3));
    p.strokePath(series(&ThermalPoint::cpuPeak), linePen(paint::white(0.4), 1));

    const QPainterPath cpu = series(&ThermalPoint::cpu);
    if (cpu.elementCount() == 0) {
        p.restore();
        return;
    }
    const QPointF first = cpu.elementAt(0), last = cpu.elementAt(cpu.elementCount() - 1);
    QPainterPath area = cpu;
    area.lineTo(last.x(), plot.bottom());
    area.lineTo(first.x(), plot.bottom());
    area.closeSubpath();
    // The area's opacity falls from 0.45 at the top of the plot to 0.03 at the bottom, while its
    // colour follows the temperature at that height.
    p.fillPath(area, temperatureGradient(g, [](double at) { return (1 - at) * 0.42 + 0.03; }));

    const auto segments = heatingSegments(history);
    if (!segments.empty()) {
        // Must hold just the points with a cpu value, the same choice as in heatingSegments, or
        // the segment indices would point at the wrong vertices.
        std::vector<QPointF> points;
        for (const auto& point : history)
            if (point.cpu) points.emplace_back(g.x(point.time), g.y(*point.cpu));
        QPainterPath marks;
        // The key carries the marks' coordinates to a tenth of a point, so it changes when the
        // drawing visibly does.
        QString key = QStringLiteral("heat");
        for (const auto& [from, to] : segments) {
            marks.moveTo(points[from]);
            marks.lineTo(points[to]);
            key += QStringLiteral("|%1,%2,%3,%4")
                       .arg(points[from].x(), 0, 'f', 1)
                       .arg(points[from].y(), 0, 'f', 1)
                       .arg(points[to].x(), 0, 'f', 1)
                       .arg(points[to].y(), 0, 'f', 1);
        }
        // The marks are a blurred layer alone, added onto the chart; kept until they move.
        p.save();
        // Plus adds the marks' light to what lies below; the save and restore around it keep the
        // mode away from the line and dot that follow.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        const QColor hot = QColor::fromRgbF(1.0f, 0.4725f, 0.3165f, 0.95f);
        MonitorGlow::draw(
            p, plot.adjusted(-4, -4, 4, 4), hot, 5, key,
            [&](QPainter& q) { q.strokePath(marks, linePen(QColor(Qt::white), 6)); }, true);
        p.restore();
    }

    // Stroked after the area and the marks so that the line stays sharp on top, in the same ramp
    // at full opacity.
    p.strokePath(cpu, linePen(temperatureGradient(g, [](double) { return 1.0; }), 2));

    const double newest = history.back().cpu.value_or(g.low);
    MonitorGlow::dot(p, last, 12, paint::colour(ThermalFormat::heat(newest), 0.9), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(last, 2.6, 2.6);
    p.restore();
}

void ThermalChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, size(), history_, fanLimit_, nowLabel_);
}

} // namespace vuzavo
