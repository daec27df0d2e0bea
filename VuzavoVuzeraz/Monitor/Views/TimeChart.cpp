/*
 * Draws a chart of time series with a legend, axes and a crosshair that follows the mouse.
 * setInput() and resizeEvent() run prepare(), which works out the domain, legend, labels and plot
 * rectangle into one shared Geometry; painting and mouse handling read from it. paintEvent()
 * copies two cached images, one for the grid and axes and one for the marks, and draws the legend
 * and crosshair fresh over or beside them. Hovering therefore usually costs only a new legend
 * layout and a repaint, and prepare() runs again only if the legend's height changes.
 */
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"

#include "VuzavoVuzeraz/Monitor/ChartTime.h"
#include "VuzavoVuzeraz/Monitor/Views/ChartRaster.h"
#include "VuzavoVuzeraz/Shell/Views/ProtectionFlow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double legendSpacing = 8;   // between the legend and the plot
constexpr double readOutWidth = 52;
constexpr double chipSpacing = 6;     // the flow's
constexpr double chipTrailing = 8;
constexpr double swatchWidth = 10;
// Kept between the axis labels and the plot, on the left and on the right.
constexpr double axisGap = 5;

const QString dash = QStringLiteral("\u2013");

// The fonts are function-local statics, so each is built on its first use instead of at program
// start, and then shared by all charts.
const QFont& axisFont() {
    static const QFont font = paint::font(9.5, QFont::Medium, paint::Design::monospaced);
    return font;
}
const QFont& nameFont() {
    static const QFont font = paint::font(10.5, QFont::DemiBold);
    return font;
}
const QFont& valueFont() {
    static const QFont font = paint::font(11, QFont::Medium, paint::Design::monospaced);
    return font;
}
const QFont& readOutFont() {
    static const QFont font = paint::font(11, QFont::DemiBold, paint::Design::monospaced);
    return font;
}

// The two opacities multiply: a series colour of 0.5 drawn at 0.3 ends up at 0.15.
QColor qcolour(const ChartColor& colour, double opacity = 1) {
    return paint::colour(colour.rgb, colour.opacity * opacity);
}

} // namespace

// What prepare() derives from the input and the widget's size, together with the cached images. It
// is valid only for the current input_ and size, so a change to either has to go through prepare()
// before the next paint.
struct TimeChart::Geometry {
    // Points into input_.series, so replacing input_ leaves these dangling until prepare() fills
    // them again.
    std::vector<const ChartSeries*> visible;
    std::vector<ChartCore::Plotted> plotted;
    ChartDomain domain;
    bool rightAxis = false;
    std::vector<double> valueMarks;
    std::vector<QString> valueLabels;
    std::vector<QString> rightLabels;
    std::vector<QRectF> chips; // per series of the input, legend order
    std::vector<QString> readOuts;
    double legendHeight = 0;
    QRectF plot;
    // The grid and axes, painted when what they show changes; the marks, drawn into their own
    // image once per input (or size). Both are copied on every paint.
    struct Still {
        QSize pixels;
        QRectF plot;
        ChartDomain domain;
        double range = 0;
        std::vector<QString> valueLabels;
        std::vector<QString> rightLabels;
        bool empty = false;
        bool operator==(const Still&) const = default;
    };
    // The state the still image was painted for. paintEvent() compares it with the current state
    // to decide whether the image can be reused.
    Still stillShown;
    QPixmap still;
    ChartRaster marks;
    QPointF marksAt; // the marks image's top left in the widget
    // Set by prepare() and cleared once paintEvent() has drawn the marks again.
    bool stale = true;
};

TimeChart::TimeChart(std::optional<double> hover, QWidget* parent)
    : QWidget(parent), hoverX_(hover), geometry_(std::make_unique<Geometry>()) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Defined here because destroying the unique_ptr needs the complete Geometry, which is declared
// only in this source.
TimeChart::~TimeChart() = default;

void TimeChart::setInput(TimeChartInput input) {
    input_ = std::move(input);
    prepare();
    update();
}

QRectF TimeChart::plotFrame() const {
    return geometry_->plot;
}

ChartDomain TimeChart::shownDomain() const {
    return geometry_->domain;
}

// Time runs from -range at the left edge to 0 at the right. With a range of 120 and a plot
// starting at 40 and 300 wide, -60 lands at 190. A range that is not positive counts as 1, which
// avoids dividing by zero; paintStill() and mouseMoveEvent() use the same fallback so that all
// three agree.
double TimeChart::xPosition(double time) const {
    const QRectF& plot = geometry_->plot;
    double range = input_.range > 0 ? input_.range : 1;
    return plot.left() + (time + range) / range * plot.width();
}

// Larger values lie higher, so the offset is taken from the bottom. With a domain of 0 to 100 and
// a plot from 20 down to 120, the value 25 lands at 95.
double TimeChart::yPosition(double value) const {
    const QRectF& plot = geometry_->plot;
    const ChartDomain& domain = geometry_->domain;
    double span = domain.upper - domain.lower;
    // Written as a negation so that a NaN span is replaced as well as a zero or negative one.
    if (!(span > 0)) span = 1;
    return plot.bottom() - (value - domain.lower) / span * plot.height();
}

// Gives an empty rectangle for an unknown id. If an id occurs twice, the first series wins.
QRectF TimeChart::chipRect(const std::string& id) const {
    for (std::size_t index = 0; index < input_.series.size(); ++index)
        if (input_.series[index].id == id && index < geometry_->chips.size()) return geometry_->chips[index];
    return {};
}

QString TimeChart::readOut(const std::string& id) const {
    for (std::size_t index = 0; index < input_.series.size(); ++index)
        if (input_.series[index].id == id && index < geometry_->readOuts.size()) return geometry_->readOuts[index];
    return {};
}

// No update() is needed, since Qt sends a paint event after a resize.
void TimeChart::resizeEvent(QResizeEvent*) {
    prepare();
}

void TimeChart::layoutLegend() {
    Geometry& g = *geometry_;
    // One chip per series, hidden ones too, reading out the hovered or newest value.
    g.readOuts.clear();
    std::vector<QSizeF> sizes;
    double chipHeight = std::max(paint::lineHeight(nameFont()), paint::lineHeight(valueFont()));
    for (const ChartSeries& series : input_.series) {
        auto point = ChartCore::nearest(series.points, hoverX_);
        // A series without a nearby point, or without a formatter, still gets its chip and reads
        // as a dash.
        QString value = point && series.format ? series.format(point->y) : dash;
        g.readOuts.push_back(value);
        // Swatch, gap, name, gap, value and trailing space. paintEvent() steps through the chip
        // with the same widths, so both must change together.
        double width = swatchWidth + 5 + paint::textWidth(series.name, nameFont()) + 5 +
                       paint::textWidth(value, valueFont()) + chipTrailing;
        sizes.emplace_back(std::ceil(width), std::ceil(chipHeight));
    }
    // Keeps the right end of the legend free for the hovered time: a chart 400 wide leaves 340 for
    // chips.
    double legendWidth = std::max(0.0, width() - readOutWidth - 8);
    g.chips.assign(sizes.size(), QRectF());
    // Never less than one line of the hovered time, so that text has room even when there are no
    // chips.
    g.legendHeight = paint::lineHeight(readOutFont());
    for (const ProtectionFlow::Row& row : ProtectionFlow::arrange(sizes, legendWidth, chipSpacing)) {
        for (const ProtectionFlow::Item& item : row.items)
            g.chips[std::size_t(item.index)] = QRectF(item.x, row.y, item.size.width(), item.size.height());
        g.legendHeight = std::max(g.legendHeight, row.y + row.height);
    }

}

// The order matters: the plotted points give the automatic domain, the domain gives the axis
// marks, and the legend's height and the widest labels together fix the plot rectangle.
void TimeChart::prepare() {
    Geometry& g = *geometry_;
    g.visible.clear();
    for (const ChartSeries& series : input_.series)
        if (!input_.hidden.count(series.id)) g.visible.push_back(&series);
    g.plotted = ChartCore::plot(g.visible, input_.stacked, input_.domain,
                                input_.rightAxis ? &input_.rightAxis : nullptr);
    g.domain = input_.domain ? *input_.domain : ChartCore::automaticDomain(g.plotted);
    // The right axis is shown only together with a fixed domain.
    g.rightAxis = input_.rightAxis && input_.domain;

    layoutLegend();

    // Axes.
    g.valueMarks = ChartCore::valueMarks(g.domain);
    g.valueLabels.clear();
    double leftWidth = 0;
    QString previous;
    for (double mark : g.valueMarks) {
        QString label = input_.axisLabel ? input_.axisLabel(mark) : QString::number(mark);
        // A coarse format can give two marks one text ("0.1 GB" twice): the later stays unlabelled.
        if (label == previous) label.clear();
        else previous = label;
        // A cleared label is stored too, because paintStill() looks labels up by the index of
        // their mark.
        g.valueLabels.push_back(label);
        leftWidth = std::max(leftWidth, paint::textWidth(label, axisFont()));
    }
    g.rightLabels.clear();
    double rightWidth = 0;
    if (g.rightAxis) {
        for (auto& [position, value] : ChartCore::rightMarks(g.domain, input_.rightAxis.limit)) {
            g.rightLabels.push_back(input_.rightAxis.label ? input_.rightAxis.label(value) : QString::number(value));
            rightWidth = std::max(rightWidth, paint::textWidth(g.rightLabels.back(), axisFont()));
        }
    }
    // The plot gets what the legend above, the time labels below and the axis labels at the sides
    // leave over.
    double top = g.legendHeight + legendSpacing;
    double bottom = height() - paint::lineHeight(axisFont()) - 3;
    double left = std::ceil(leftWidth) + axisGap;
    double right = width() - (g.rightAxis ? std::ceil(rightWidth) + axisGap : 0.0);
    // The maximum keeps the rectangle from turning inside out in a very small widget. It collapses
    // to zero size instead, and paintEvent() then stops after the legend.
    g.plot = QRectF(QPointF(left, top), QPointF(std::max(left, right), std::max(top, bottom)));
    g.stale = true;
}

void TimeChart::paintStill(QPainter& p) {
    const Geometry& g = *geometry_;
    const QRectF plot = g.plot;
    const double range = input_.range > 0 ? input_.range : 1;
    // Grid and axes.
    p.setFont(axisFont());
    const double labelHeight = paint::lineHeight(axisFont());
    for (std::size_t index = 0; index < g.valueMarks.size(); ++index) {
        double y = yPosition(g.valueMarks[index]);
        // Half a point of tolerance keeps marks that lie on the domain's edges despite rounding;
        // those further out lose both line and label.
        if (y < plot.top() - 0.5 || y > plot.bottom() + 0.5) continue;
        p.setPen(QPen(paint::white(0.07), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(0, y - labelHeight / 2, plot.left() - axisGap, labelHeight), Qt::AlignRight | Qt::AlignVCenter,
                   g.valueLabels[index]);
    }
    if (g.rightAxis) {
        // Computed from the same domain and limit as in prepare(), so the positions match the
        // order of rightLabels.
        auto marks = ChartCore::rightMarks(g.domain, input_.rightAxis.limit);
        p.setPen(paint::colour(Theme::mint, 0.7));
        for (std::size_t index = 0; index < marks.size(); ++index) {
            double y = yPosition(marks[index].first);
            p.drawText(QRectF(plot.right() + axisGap, y - labelHeight / 2, width() - plot.right() - axisGap, labelHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, g.rightLabels[index]);
        }
    }
    auto marks = ChartCore::timeMarks(range);
    for (std::size_t index = 0; index < marks.size(); ++index) {
        double x = xPosition(marks[index]);
        p.setPen(QPen(paint::white(0.05), 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        QString label = ChartTime::label(marks[index], range);
        double labelWidth = paint::textWidth(label, axisFont()) + 1;
        // The first label starts at its line, the last ends at it and the others are centred,
        // which keeps the outer ones from sticking out past the plot. A last label 30 wide at 340
        // spans 310 to 340.
        double left = index == 0 ? x : index + 1 == marks.size() ? x - labelWidth : x - labelWidth / 2;
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(left, plot.bottom() + 3, labelWidth, labelHeight), Qt::AlignLeft | Qt::AlignTop, label);
    }

    if (g.stillShown.empty && !input_.emptyText.isEmpty()) {
        p.setFont(paint::font(11, QFont::Medium));
        p.setPen(paint::secondaryText());
        p.drawText(plot.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, input_.emptyText);
    }
}

void TimeChart::drawMarks(double ratio) {
    Geometry& g = *geometry_;
    // Device pixels of the plot with a pixel to spare on each side, where the marks may reach.
    const QRect box = QRectF(g.plot.topLeft() * ratio, g.plot.size() * ratio)
                          .adjusted(-ratio, -ratio, ratio, ratio)
                          .toAlignedRect()
                          .intersected(QRect(QPoint(0, 0), (QSizeF(size()) * ratio).toSize()));
    g.marks.begin(box.size(), QRect(QPoint(0, 0), box.size()), ratio);
    // Back from device pixels to widget coordinates, which is what drawImage() expects in
    // paintEvent().
    g.marksAt = QPointF(box.topLeft()) / ratio;
    // Maps a sample to device pixels inside the marks image. At a ratio of 2 with the plot
    // starting at 40, the image starts at 78 and the plot's left edge falls on 2.
    auto at = [&](double x, double y) {
        return QPointF(xPosition(x) * ratio - box.left(), yPosition(y) * ratio - box.top());
    };
    // Areas without antialiasing (the line covers their top edge); lines as a band 1.6 points
    // tall where they run flat (two hairlines half a point apart), dashed ones as one hairline.
    for (const ChartCore::Plotted& entry : g.plotted) {
        const ChartSeries& series = *entry.series;
        if (entry.points.empty()) continue;
        std::vector<QPointF> line;
        line.reserve(entry.points.size());
        for (const auto& point : entry.points) line.push_back(at(point.x, point.high));
        if (series.style == ChartSeries::Style::area) {
            std::vector<QPointF> floor;
            floor.reserve(entry.points.size());
            // Starting from opposite infinities leaves top above bottom unless a finite point
            // turns up, and the area is then skipped.
            double high = 0, low = 0, top = INFINITY, bottom = -INFINITY;
            for (const auto& point : entry.points) {
                floor.push_back(at(point.x, point.low));
                high += point.high;
                low += point.low;
            }
            for (const auto* edge : {&line, &floor})
                for (const QPointF& point : *edge)
                    if (std::isfinite(point.y())) top = std::min(top, point.y()), bottom = std::max(bottom, point.y());
            // Decides which end of the fill gets the stronger colour. It goes to the top when the
            // highs add up to at least the lows, and to the bottom for a series that hangs below
            // its base, such as one running from 0 to -5.
            const bool upward = low <= high;
            if (top <= bottom)
                g.marks.area(line, floor, qcolour(series.color, input_.stacked ? 0.55 : 0.42), upward ? top : bottom,
                             qcolour(series.color, input_.stacked ? 0.3 : 0.03), upward ? bottom : top);
        }
        if (series.style == ChartSeries::Style::dashed)
            g.marks.line(line, qcolour(series.color), 1, 4, 3);
        else
            g.marks.line(line, qcolour(series.color), 1 + 0.6 * ratio);
    }
}

void TimeChart::paintEvent(QPaintEvent*) {
    Geometry& g = *geometry_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = g.plot;

    // Legend chips.
    for (std::size_t index = 0; index < input_.series.size() && index < g.chips.size(); ++index) {
        const ChartSeries& series = input_.series[index];
        const QRectF chip = g.chips[index];
        // A hidden series keeps its chip, only faded, so that it can be clicked to show it again.
        p.setOpacity(input_.hidden.count(series.id) ? 0.35 : 1);
        double swatchHeight = series.style == ChartSeries::Style::dashed ? 2 : 4;
        QRectF swatch(chip.left(), chip.center().y() - swatchHeight / 2, swatchWidth, swatchHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(qcolour(series.color, 0.25));
        p.drawRoundedRect(swatch.adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
        p.setBrush(qcolour(series.color));
        p.drawRoundedRect(swatch, 1.5, 1.5);
        double x = swatch.right() + 5;
        p.setFont(nameFont());
        p.setPen(paint::white(0.65));
        double nameWidth = paint::textWidth(series.name, nameFont());
        p.drawText(QRectF(x, chip.top(), nameWidth + 1, chip.height()), Qt::AlignLeft | Qt::AlignVCenter, series.name);
        x += nameWidth + 5;
        p.setFont(valueFont());
        p.setPen(paint::white(0.95));
        p.drawText(QRectF(x, chip.top(), chip.right() - x, chip.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   g.readOuts[index]);
    }
    p.setOpacity(1);
    if (hoverX_) {
        p.setFont(readOutFont());
        p.setPen(paint::colour(Theme::cyan));
        p.drawText(QRectF(width() - readOutWidth, 0, readOutWidth, paint::lineHeight(readOutFont())),
                   Qt::AlignRight | Qt::AlignVCenter, ChartTime::exact(*hoverX_));
    }
    // Checked after the legend is drawn, so a chart too low for a plot still shows its chips.
    if (plot.width() <= 0 || plot.height() <= 0) return;

    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Everything the grid depends on here is gathered into one value, so a single comparison
    // decides about repainting. The pixel size is included, so a resize also counts as a change.
    Geometry::Still still{pixels, plot, g.domain, input_.range, g.valueLabels, g.rightLabels,
                          std::all_of(input_.series.begin(), input_.series.end(),
                                      [](const ChartSeries& series) { return series.points.empty(); })};
    if (g.still.isNull() || !(still == g.stillShown)) {
        // Must be stored before paintStill() runs, since that reads the empty flag from
        // stillShown.
        g.stillShown = std::move(still);
        g.still = QPixmap(pixels);
        g.still.setDevicePixelRatio(ratio);
        g.still.fill(Qt::transparent);
        QPainter q(&g.still);
        q.setRenderHint(QPainter::Antialiasing);
        paintStill(q);
    }
    // The ratio is compared as well, because moving to a screen with another scale can change it
    // without prepare() having run.
    if (g.stale || g.marks.image().devicePixelRatio() != ratio) {
        drawMarks(ratio);
        g.stale = false;
    }
    p.drawPixmap(0, 0, g.still);
    p.drawImage(g.marksAt, g.marks.image());

    // The crosshair, with a dot on every visible series at its sample nearest in time.
    if (hoverX_ && !g.plotted.empty() && std::isfinite(*hoverX_)) {
        double x = xPosition(*hoverX_);
        if (x >= plot.left() - 0.5 && x <= plot.right() + 0.5) {
            QPen pen(paint::white(0.4), 1);
            pen.setDashPattern({3, 3});
            p.setPen(pen);
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            for (const ChartCore::Plotted& entry : g.plotted) {
                std::vector<double> xs;
                xs.reserve(entry.points.size());
                for (const auto& point : entry.points) xs.push_back(point.x);
                // Each series looks up its own nearest sample, but the dot is placed at the
                // crosshair's x. Series sampled at other times therefore still line up on the
                // line.
                auto index = ChartCore::nearestIndex(xs, hoverX_);
                if (!index) continue;
                double y = yPosition(entry.points[*index].high);
                if (!std::isfinite(y)) continue;
                QPointF centre(x, y);
                p.setPen(Qt::NoPen);
                p.setBrush(qcolour(entry.series->color, 0.3));
                p.drawEllipse(centre, 6, 6);
                p.setBrush(Qt::white);
                p.setPen(QPen(qcolour(entry.series->color), 2));
                p.drawEllipse(centre, 2.5, 2.5);
            }
        }
    }
}

void TimeChart::setHover(std::optional<double> x) {
    if (x == hoverX_) return; // within one sample's band nothing is redrawn
    hoverX_ = x;
    // The read-outs change the chips' widths; the plot moves only when the legend's height does.
    double legendHeight = geometry_->legendHeight;
    layoutLegend();
    // layoutLegend() has already overwritten the height, which is why the old one was saved first.
    // A chip that wraps onto a new row pushes the plot down, and only then are the axes and marks
    // worked out again.
    if (geometry_->legendHeight != legendHeight) prepare();
    update();
}

void TimeChart::mouseMoveEvent(QMouseEvent* event) {
    const Geometry& g = *geometry_;
    QPointF at = event->position();
    // Leaving the plot clears the hover, as does a first plotted series without points. That check
    // must come before the lookup below, whose result is used without a test.
    if (!g.plot.contains(at) || g.plotted.empty() || g.plotted.front().points.empty()) {
        setHover(std::nullopt);
        return;
    }
    double range = input_.range > 0 ? input_.range : 1;
    // The inverse of xPosition(): with a range of 120 and a plot starting at 40 and 300 wide, x =
    // 190 gives -60.
    double time = (at.x() - g.plot.left()) / g.plot.width() * range - range;
    std::vector<double> xs;
    for (const auto& point : g.plotted.front().points) xs.push_back(point.x);
    // Snaps to a sample time of the first plotted series, so small mouse movements give the same
    // value and setHover() returns early.
    setHover(xs[*ChartCore::nearestIndex(xs, time)]);
}

void TimeChart::leaveEvent(QEvent*) {
    setHover(std::nullopt);
}

void TimeChart::mousePressEvent(QMouseEvent* event) {
    // Without a toggle handler the press goes to QWidget, which ignores it, so that a parent can
    // take it.
    if (!input_.toggle) return QWidget::mousePressEvent(event);
    for (std::size_t index = 0; index < input_.series.size() && index < geometry_->chips.size(); ++index) {
        if (geometry_->chips[index].contains(event->position())) {
            input_.toggle(input_.series[index].id);
            return;
        }
    }
}

} // namespace vuzavo
