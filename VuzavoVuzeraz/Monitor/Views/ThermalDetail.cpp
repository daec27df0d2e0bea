/*
 * Assembles the temperature page: a chart with a strip under it, and below them the sensor groups
 * beside a fan curve. The constructor builds the widgets once and leaves them without data.
 * setData turns the incoming data into shown_, the one copy that tiles, chart, strip, group rows
 * and curve are filled from. Toggling a series in the chart changes the shared state, which the
 * next setData reads back.
 */
#include "VuzavoVuzeraz/Monitor/Views/ThermalDetail.h"

#include "VuzavoVuzeraz/Monitor/MonitorDetailState.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailRows.h"
#include "VuzavoVuzeraz/Monitor/Views/FanCurve.h"
#include "VuzavoVuzeraz/Monitor/Views/SpanBar.h"
#include "VuzavoVuzeraz/Monitor/Views/StateStrip.h"
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalChart.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

// A group's row: dot, title, min / mean / max spots and the span bar.
void paintGroup(QPainter& p, const DetailPages::GroupRow& row, const QRectF& line) {
    const QFont title = paint::font(11.5, QFont::Medium);
    const QFont label = paint::font(9, QFont::Medium, paint::Design::monospaced);
    const QFont value = paint::font(11, QFont::DemiBold, paint::Design::monospaced);
    QLocale locale;
    double y = line.top();
    double centre = line.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(paint::colour(row.colour.rgb, row.colour.opacity));
    p.drawEllipse(QPointF(3.5, centre), 3.5, 3.5);
    double x = 15;
    // Short titles still take 50 points and long ones stop at 110, where the text is fitted to
    // that width.
    double titleWidth = std::clamp(paint::textWidth(row.title, title), 50.0, 110.0);
    paint::FittedText fitted = paint::fit(row.title, title, titleWidth, 0.7);
    p.setFont(fitted.font);
    p.setPen(paint::white(0.9));
    p.drawText(QRectF(x, y, titleWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
    x += titleWidth + 8;
    // Paints a name and its temperature in a slot 70 wide and moves x on by 78, so the order of
    // the calls is the order on screen and the name's width does not shift the next slot.
    auto spot = [&](const QString& name, double celsius) {
        p.setFont(label);
        p.setPen(paint::secondaryText());
        double nameWidth = paint::textWidth(name, label);
        p.drawText(QRectF(x, y, nameWidth + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setFont(value);
        p.setPen(paint::tintedText(ThermalFormat::heat(celsius)));
        p.drawText(QRectF(x + nameWidth + 3, y, 70 - nameWidth - 3, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   locale.toString(celsius, 'f', 1) + QStringLiteral("\u00b0"));
        x += 70 + 8;
    };
    spot(text(QStringLiteral("monitor.tempMin")), row.low);
    spot(QStringLiteral("\u2300"), row.average);
    spot(text(QStringLiteral("monitor.tempMax")), row.high);
    double barRight = line.right() + 2;
    // The bar is aligned right and takes what is left, from 30 to 110. With x at 317 and a line
    // ending at 400, barRight is 402 and the bar is 81 wide from 321. With a line ending at 340 it
    // would have to start at 312, over the last spot, and is left out.
    double barWidth = std::clamp(barRight - (x + 4), 30.0, 110.0);
    if (barRight - barWidth >= x)
        SpanBar::paint(p, QRectF(barRight - barWidth, centre - 3, barWidth, 6), row.low, row.average, row.high);
}

} // namespace

// The state is kept by reference and used again in setData and by the legend's toggles, so it has
// to outlive the page.
ThermalDetail::ThermalDetail(MonitorDetailState& state, std::optional<double> hover, QWidget* parent)
    : DetailPage(hover, parent), state_(state) {
    // The chart with the pressure strip under it.
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    chart_ = new TimeChart(hover);
    stack->addWidget(chart_, 1);
    stripRow_ = new QWidget;
    auto* stripLayout = new QHBoxLayout(stripRow_);
    stripLayout->setContentsMargins(28, 0, 0, 0);
    strip_ = new StateStrip;
    strip_->setFixedHeight(6);
    strip_->setToolTip(text(QStringLiteral("monitor.thermalPressure")));
    stripLayout->addWidget(strip_);
    stack->addWidget(stripRow_);
    column()->addWidget(new DetailCard({}, {}, paint::colour(Theme::cyan), content), 1);

    auto* bottom = new QWidget;
    // A fixed height here gives the spare height to the chart card above, which has the stretch.
    bottom->setFixedHeight(172);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Both callbacks read shown_ when they are called, so the rows follow the last setData without
    // being rebuilt.
    auto* rows = new DetailRows(17, 5, [this] { return int(shown_.rows.size()); },
                                [this](QPainter& p, int row, const QRectF& rect) { paintGroup(p, shown_.rows[std::size_t(row)], rect); });
    groups_ = rows;
    row->addWidget(new DetailCard(QStringLiteral("monitor.groups"), QStringLiteral("sensor.fill"), paint::colour(Theme::cyan),
                                  DetailCard::scrolling(rows)),
                   1);
    curve_ = new FanCurve;
    fanCard_ = new DetailCard(QStringLiteral("monitor.fanCurve"), QStringLiteral("fan.fill"), paint::colour(Theme::mint), curve_);
    fanCard_->setFixedWidth(236);
    // Stays hidden until setData finds a curve to show.
    fanCard_->hide();
    row->addWidget(fanCard_);
    column()->addWidget(bottom);
}

void ThermalDetail::setData(const DetailData& data) {
    auto now = live(data);
    std::optional<double> fanLimit;
    // Fans present now decide whether there is a limit; the history is used to work out its size.
    if (now.thermal && !now.thermal->fans.empty()) fanLimit = ThermalChart::fanLimit(now.thermal->fans, data.thermal);
    // Has to come before the calls below, since refit and the row callbacks work from shown_.
    shown_ = DetailPages::thermal(data, now, state_.hiddenThermal(), fanLimit);
    stats()->setTiles(shown_.tiles);
    TimeChartInput input = shown_.chart;
    input.toggle = [this](const std::string& id) { state_.toggleThermal(id); };
    // Read before the input is moved into the chart on the next line.
    bool right = static_cast<bool>(input.rightAxis);
    chart_->setInput(std::move(input));
    // With a right axis the strip gives up 30 points on that side as well, so that it stays clear
    // of the axis's column.
    stripRow_->layout()->setContentsMargins(28, 0, right ? 30 : 0, 0);
    strip_->setSamples(shown_.strip, data.range);
    groups_->refit();
    fanCard_->setVisible(shown_.fanCurve);
    curve_->setPoints(shown_.curve);
}

} // namespace vuzavo
