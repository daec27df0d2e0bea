/*
 * Computes the geometry of a time chart without painting anything. Series become plotted extents,
 * from which a left domain can be derived when none is fixed; the domain then yields round marks
 * on the left and matching marks on the right. Time marks and the nearest-point search work on x
 * alone. The functions keep no state, so they can be called in any order.
 */
#include "VuzavoVuzeraz/Monitor/ChartSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vuzavo::ChartCore {

std::vector<Plotted> plot(const std::vector<const ChartSeries*>& visible, bool stacked,
                          const std::optional<ChartDomain>& domain, const ChartRightAxis* rightAxis) {
    // Each entry keeps a pointer to its series, so the caller's series must outlive the result.
    std::vector<Plotted> plotted;
    plotted.reserve(visible.size());
    std::vector<double> sum;
    // A limit of 0 turns the mapping off, because the mapping divides by it.
    bool mapRight = domain && rightAxis && rightAxis->limit != 0;
    for (const ChartSeries* series : visible) {
        Plotted entry{series, {}};
        entry.points.reserve(series->points.size());
        if (stacked && series->style == ChartSeries::Style::area) {
            // Stacking goes by index, so series are expected to share their sample times. Values
            // of 0.1 and then 0.3 at one index give extents 0 to 0.1 and 0.1 to 0.4.
            if (sum.size() != series->points.size()) sum.assign(series->points.size(), 0.0);
            for (std::size_t index = 0; index < series->points.size(); ++index) {
                const ChartPoint& point = series->points[index];
                entry.points.push_back({point.x, sum[index], sum[index] + point.y});
                sum[index] += point.y;
            }
        } else {
            for (const ChartPoint& point : series->points) {
                double y = point.y;
                // With a domain of 0 to 1 and a limit of 120, a value of 60 lands at 0.5.
                if (series->onRightAxis && mapRight)
                    y = domain->lower + point.y / rightAxis->limit * (domain->upper - domain->lower);
                entry.points.push_back({point.x, 0, y});
            }
        }
        plotted.push_back(std::move(entry));
    }
    return plotted;
}

std::optional<std::size_t> nearestIndex(const std::vector<double>& xs, std::optional<double> x) {
    if (xs.empty()) return std::nullopt;
    if (!x) return xs.size() - 1;
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t index = 0; index < xs.size(); ++index) {
        double distance = std::abs(xs[index] - *x);
        if (distance < bestDistance) { // strictly nearer: the earlier point keeps a tie
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<ChartPoint> nearest(const std::vector<ChartPoint>& points, std::optional<double> x) {
    std::vector<double> xs;
    xs.reserve(points.size());
    for (const ChartPoint& point : points) xs.push_back(point.x);
    auto index = nearestIndex(xs, x);
    if (!index) return std::nullopt;
    return points[*index];
}

std::vector<double> timeMarks(double range) {
    std::vector<double> marks;
    // The negated comparison also turns away NaN; without the check for infinity the loop below
    // would never end.
    if (!(range >= 0) || !std::isfinite(range)) return marks;
    double step = range <= 60 ? 15 : range <= 300 ? 60 : 120;
    // Never more than a chart can show: a longer range takes wider steps.
    constexpr double most = 16;
    // A range of 3600 s at 120 s would need 30 steps; ceil(30 / 16) = 2 doubles the step to 240 s.
    if (range / step > most) step *= std::ceil(range / step / most);
    // Counted in whole steps, so a long range cannot pile up rounding errors.
    for (std::size_t index = 0;; ++index) {
        // Marks are counted from the old end, so a range of 100 s with 60 s steps gives -100 and
        // -40.
        double value = -range + step * index;
        if (value > 1e-9) break;
        marks.push_back(std::abs(value) < 1e-9 ? 0.0 : value);
    }
    return marks;
}

double tickStep(double lower, double upper, int aim) {
    double span = upper - lower;
    if (!(span > 0) || !std::isfinite(span) || aim < 1) return 1;
    double raw = span / aim;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double fraction = raw / power;
    // The raw step is rounded up to 1, 2, 2.5, 5 or 10 times a power of ten: 0 to 7 with an aim of
    // 5 gives 1.4, hence 2.
    double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 2.5 ? 2.5 : fraction <= 5 ? 5 : 10;
    return nice * power;
}

std::vector<double> valueMarks(const ChartDomain& domain, int aim) {
    std::vector<double> marks;
    double step = tickStep(domain.lower, domain.upper, aim);
    if (!(domain.upper > domain.lower) || !std::isfinite(domain.upper - domain.lower)) return marks;
    // The tolerance keeps a mark that rounding would lose: 0.3 / 0.1 comes out just under 3, and a
    // bare floor would drop the top mark.
    double first = std::ceil(domain.lower / step - 1e-9);
    double last = std::floor(domain.upper / step + 1e-9);
    for (double index = first; index <= last && marks.size() < 100; index += 1) {
        double value = index * step;
        marks.push_back(std::abs(value) < step * 1e-9 ? 0.0 : value);
    }
    return marks;
}

ChartDomain automaticDomain(const std::vector<Plotted>& plotted, int aim) {
    double lower = 0;
    double upper = 0;
    for (const Plotted& entry : plotted)
        for (const PlottedPoint& point : entry.points)
            for (double value : {point.low, point.high})
                if (std::isfinite(value)) {
                    lower = std::min(lower, value);
                    upper = std::max(upper, value);
                }
    // With no finite value other than 0 there is no span to divide, so a unit domain stands in.
    if (upper <= lower) return {0, 1};
    double step = tickStep(lower, upper, aim);
    // Values from 0 to 7.3 take a step of 2 and give the domain 0 to 8.
    return {std::floor(lower / step + 1e-9) * step, std::ceil(upper / step - 1e-9) * step};
}

std::vector<std::pair<double, double>> rightMarks(const ChartDomain& domain, double limit) {
    std::vector<std::pair<double, double>> marks;
    for (double k : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        double value = domain.lower + k * (domain.upper - domain.lower);
        marks.emplace_back(value, limit * k);
    }
    return marks;
}

} // namespace vuzavo::ChartCore
