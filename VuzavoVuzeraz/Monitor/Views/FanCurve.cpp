/*
 * Plots processor temperature on the x axis against fan speed on the y axis, one dot per sample.
 * setPoints replaces the samples and asks for a repaint. paintEvent derives everything else afresh
 * each time: both ranges, the margins that the labels need, the grid and then the dots. The points
 * are expected oldest first, because the last one is drawn as the newest.
 */
#include "VuzavoVuzeraz/Monitor/Views/FanCurve.h"

#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

// A range that fits the values on round marks, zero not forced in.
ChartDomain fitted(double lowest, double highest) {
    // A single sample or a flat run has no width, so 50 to 50 becomes 49 to 51 and the axis still
    // has a length to divide by.
    if (!(highest > lowest)) {
        lowest -= 1;
        highest += 1;
    }
    // Both ends move outwards to a multiple of the step: with a step of 10, 43 to 78 becomes 40 to
    // 80.
    double step = ChartCore::tickStep(lowest, highest, 4);
    return {std::floor(lowest / step) * step, std::ceil(highest / step) * step};
}

} // namespace

FanCurve::FanCurve(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FanCurve::setPoints(std::vector<DetailPages::FanPoint> points) {
    // Unchanged samples cost no repaint.
    if (points == points_) return;
    points_ = std::move(points);
    update();
}

void FanCurve::paintEvent(QPaintEvent*) {
    // Beyond this point there is at least one sample, which the dereferenced extremes and back()
    // below rely on.
    if (points_.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto [minC, maxC] = std::minmax_element(points_.begin(), points_.end(),
                                            [](const auto& a, const auto& b) { return a.celsius < b.celsius; });
    auto [minR, maxR] = std::minmax_element(points_.begin(), points_.end(),
                                            [](const auto& a, const auto& b) { return a.rpm < b.rpm; });
    ChartDomain x = fitted(minC->celsius, maxC->celsius);
    ChartDomain y = fitted(minR->rpm, maxR->rpm);
    const QFont font = paint::font(9, QFont::Medium, paint::Design::monospaced);
    p.setFont(font);
    const double line = paint::lineHeight(font);
    QLocale locale;
    std::vector<double> yMarks = ChartCore::valueMarks(y, 4);
    double labelWidth = 0;
    for (double mark : yMarks) labelWidth = std::max(labelWidth, paint::textWidth(locale.toString(std::llround(mark)), font));
    // The widest speed label sets the left margin and one text line the bottom margin, so the
    // labels must be measured before the plot is placed.
    QRectF plot(QPointF(labelWidth + 5, 4), QPointF(width() - 4, height() - line - 3));
    if (plot.width() <= 0 || plot.height() <= 0) return;
    auto px = [&](double value) { return plot.left() + (value - x.lower) / (x.upper - x.lower) * plot.width(); };
    // Speed grows upwards while widget y grows downwards, so the offset is taken from the bottom
    // edge.
    auto py = [&](double value) { return plot.bottom() - (value - y.lower) / (y.upper - y.lower) * plot.height(); };

    for (double mark : yMarks) {
        p.setPen(QPen(paint::white(0.06), 1));
        p.drawLine(QPointF(plot.left(), py(mark)), QPointF(plot.right(), py(mark)));
        p.setPen(paint::colour(Theme::mint, 0.7));
        p.drawText(QRectF(0, py(mark) - line / 2, plot.left() - 5, line), Qt::AlignRight | Qt::AlignVCenter,
                   locale.toString(std::llround(mark)));
    }
    for (double mark : ChartCore::valueMarks(x, 4)) {
        p.setPen(QPen(paint::white(0.06), 1));
        p.drawLine(QPointF(px(mark), plot.top()), QPointF(px(mark), plot.bottom()));
        // The fraction is cut, not rounded: a mark at 42.5 reads 42°.
        QString label = QString::number(static_cast<long long>(std::trunc(mark))) + QStringLiteral("\u00b0");
        double w = paint::textWidth(label, font) + 1;
        p.setPen(paint::secondaryText());
        // Labels are centred under their mark but pushed inwards at the widget's edges, so the
        // outermost ones are not cut off.
        p.drawText(QRectF(std::clamp(px(mark) - w / 2, 0.0, width() - w), plot.bottom() + 3, w, line), Qt::AlignCenter, label);
    }
    p.setPen(Qt::NoPen);
    // Stops one short of the end, since the newest sample is drawn last and on top of the others.
    for (std::size_t index = 0; index + 1 < points_.size(); ++index) {
        const auto& point = points_[index];
        // An age of 0 gives full opacity and an age of 1 leaves 0.2, so the oldest dots stay
        // faintly visible.
        p.setBrush(paint::colour(ThermalFormat::heat(point.celsius), 1 - 0.8 * point.age));
        p.drawEllipse(QPointF(px(point.celsius), py(point.rpm)), 1.9, 1.9);
    }
    const auto& newest = points_.back();
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(px(newest.celsius), py(newest.rpm)), 3.9, 3.9);
}

} // namespace vuzavo
