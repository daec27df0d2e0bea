/*
 * Builds a column of thermal cards once and refills it from the model on refresh. The constructor
 * lays out title and badge, readouts, chart card, fans, graphics and sensor list, wires their taps
 * to the open callback and ends with a first refresh. refresh reads the current data and the
 * recent history, pushes them into the children and decides who gets the spare height. PanelTitle,
 * Legend and ChartCard are painted widgets without a data source of their own.
 */
#include "VuzavoVuzeraz/Monitor/Views/ThermalPanel.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalReadings.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailTap.h"
#include "VuzavoVuzeraz/Monitor/Views/FanCard.h"
#include "VuzavoVuzeraz/Monitor/Views/GPUCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Monitor/Views/SensorList.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalChart.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalReadout.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalStateBadge.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vuzavo {

namespace {

// The column's title: the thermometer and the word, painted; the badge sits beside it.
class PanelTitle : public QWidget {
public:
    PanelTitle() {
        setFixedHeight(20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double box = paint::symbolBox(13);
        const QRectF symbol(2, (height() - box) / 2, box, box);
        MonitorGlow::draw(p, symbol, paint::colour(Theme::magenta, 0.6), 5, QStringLiteral("panelThermometer"),
                          [&](QPainter& q) {
                              drawSymbol(q, symbol, QStringLiteral("thermometer.medium"),
                                         QBrush(paint::gradient(Theme::spectrumDiagonal(), symbol)), SymbolWeight::bold);
                          });
        QFont font = paint::font(12.5, QFont::Bold, paint::Design::monospaced);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
        const double x = symbol.right() + 7;
        // The title is fitted into what the symbol leaves, so a long translation shrinks instead
        // of running out of the column.
        const paint::FittedText title = paint::fit(paint::upper(text(QStringLiteral("monitor.temperature"))), font,
                                                   width() - x, 0.7);
        p.setFont(title.font);
        p.setPen(Qt::white);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, title.text);
    }
};

// The chart card's legend: the processor, its peak, the graphics line and the fans.
class Legend : public QWidget {
public:
    Legend() {
        setFixedHeight(12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Plain flags that do not repaint by themselves: refresh sets them and then calls update.
    bool gpu = false, fans = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont font = paint::font(9.5, QFont::DemiBold, paint::Design::monospaced);
        const double mid = height() / 2.0;
        // Draws a glowing swatch with its label and returns the x where the label ends, so that
        // items can be chained. Without a colour the swatch is 14 wide instead of 9 and shows the
        // spectrum, as the processor's line has no single colour.
        auto item = [&](double x, const QString& key, std::optional<RGB> colour, double opacity) {
            const double w = colour ? 9 : 14;
            const QRectF swatch(x, mid - 1.5, w, 3);
            const QColor glow = colour ? paint::colour(*colour, 0.8 * opacity) : paint::colour(Theme::violet, 0.8);
            MonitorGlow::capsule(p, swatch, glow, 2);
            p.setPen(Qt::NoPen);
            if (colour) p.setBrush(paint::colour(*colour, opacity));
            else p.setBrush(QBrush(paint::gradient(Theme::spectrumLine(), swatch)));
            p.drawPath(paint::capsule(swatch));
            const QString label = text(key);
            const double tw = paint::textWidth(label, font);
            p.setFont(font);
            p.setPen(paint::white(0.6));
            p.drawText(QRectF(x + w + 4, 0, tw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
            return x + w + 4 + tw;
        };
        double x = item(0, QStringLiteral("monitor.cpu"), std::nullopt, 1) + 9;
        x = item(x, QStringLiteral("monitor.tempMax"), Theme::white, 0.55) + 9;
        if (gpu) item(x, QStringLiteral("monitor.gpu"), Theme::amber, 1);
        if (fans) {
            // This item stands at the right edge, so its width is needed beforehand: swatch 9, gap
            // 4 and text. The sum has to match the one in `item`, or the label would miss the
            // edge.
            const double w = 9 + 4 + paint::textWidth(text(QStringLiteral("monitor.rpm")), font);
            item(width() - w, QStringLiteral("monitor.rpm"), Theme::mint, 1);
        }
    }
};

// The chart's card: a plain rounded ground.
class ChartCard : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        MonitorCard::paintSurface(p, QRectF(rect()));
    }
};

} // namespace

// The model is kept by reference and has to outlive the panel. Children made here without a parent
// get one when the layouts below take them in. The sensor list's callback changes the model alone;
// refresh reads sensorsOpen again and passes it to the list.
ThermalPanel::ThermalPanel(MonitorModel& model, std::function<void(MonitorSection)> open, QWidget* parent)
    : QWidget(parent), model_(model), open_(std::move(open)), badge_(ThermalStateBadge::make(0)),
      readoutRow_(new QHBoxLayout), chartCard_(new ChartCard), chart_(new ThermalChart), legend_(new Legend),
      fans_(new FanCard), gpu_(new GPUCard), sensors_(new SensorList([this] {
          // Flips what is shown; while the variable forces it, only the stored value changes.
          model_.setStoredSensorsOpen(!model_.sensorsOpen());
      })) {
    setFixedWidth(width);
    // Makes a tap callback for one section. It looks at open_ when the tap comes, and an empty
    // function simply makes the tap do nothing.
    auto ask = [this](MonitorSection section) {
        return [this, section] {
            if (open_) open_(section);
        };
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(2, 0, 2, 0);
    header->setSpacing(7);
    header->addWidget(new PanelTitle, 1);
    header->addWidget(badge_);
    column->addLayout(header);

    readoutRow_->setSpacing(8);
    column->addLayout(readoutRow_);

    auto* chartColumn = new QVBoxLayout(chartCard_);
    chartColumn->setContentsMargins(11, 11, 11, 11);
    chartColumn->setSpacing(6);
    chartColumn->addWidget(legend_);
    chartColumn->addWidget(chart_, 1);
    // The card is only painted, so a screen reader would otherwise have no name for it.
    chartCard_->setAccessibleName(text(QStringLiteral("monitor.temperature")));
    opensDetail(chartCard_, ask(MonitorSection::temperature));
    column->addWidget(chartCard_, 1);

    opensDetail(fans_, ask(MonitorSection::temperature));
    column->addWidget(fans_);
    opensDetail(gpu_, ask(MonitorSection::gpu));
    column->addWidget(gpu_);
    column->addWidget(sensors_);
    // Comes last because refresh uses the children, the readout row and the column layout set up
    // above.
    refresh();
}

// Can be called repeatedly: it reuses the widgets and rebuilds just the readouts, and those only
// when the set of groups changes.
void ThermalPanel::refresh() {
    const ThermalData& thermal = model_.thermal();
    const auto recent = model_.recentThermal();
    ThermalStateBadge::update(*badge_, thermal.thermalState);

    const auto groups = ThermalReadings::readoutGroups(thermal);
    std::vector<int> ids;
    for (ThermalGroup group : groups) ids.push_back(static_cast<int>(group));
    // Compares the groups and their order, not their values, so ordinary temperature updates keep
    // the existing widgets.
    if (ids != readoutGroups_) {
        // Deleting a readout also removes it from readoutRow_; the vector is cleared right after
        // so that no dangling pointer remains.
        for (auto* readout : readouts_) delete readout;
        readouts_.clear();
        for (ThermalGroup group : groups) {
            auto* readout = new ThermalReadout(ThermalReadings::titleKey(group));
            opensDetail(readout, [this] {
                if (open_) open_(MonitorSection::temperature);
            });
            readoutRow_->addWidget(readout, 1);
            readouts_.push_back(readout);
        }
        readoutGroups_ = ids;
    }
    // Relies on readouts_ and groups having the same length and order, which the block above has
    // just ensured.
    for (std::size_t i = 0; i < groups.size(); ++i)
        readouts_[i]->set(thermal.average(groups[i]), thermal.hottest(groups[i]),
                          ThermalReadings::trend(recent, groups[i]));

    // Without fans the limit stays empty; the chart then draws no fan axis and the legend drops
    // its rpm item.
    std::optional<double> limit;
    if (!thermal.fans.empty()) limit = ThermalChart::fanLimit(thermal.fans, recent);
    chart_->set(recent, limit, text(QStringLiteral("monitor.now")));
    // The cast holds because the constructor creates legend_ as a Legend.
    auto* legend = static_cast<Legend*>(legend_);
    legend->gpu = thermal.average(ThermalGroup::gpu).has_value();
    legend->fans = limit.has_value();
    legend->update();

    fans_->set(thermal.fans);
    // Without a load reading the card is hidden and keeps its old values until a reading returns.
    gpu_->setVisible(thermal.gpuLoad.has_value());
    if (thermal.gpuLoad) {
        // Points without a load are left out, so the loads close up and are not spaced by time.
        std::vector<double> loads;
        for (const auto& point : recent)
            if (point.gpuLoad) loads.push_back(*point.gpuLoad);
        gpu_->set(*thermal.gpuLoad, thermal.gpuName, thermal.average(ThermalGroup::gpu), std::move(loads));
    }

    const bool open = model_.sensorsOpen();
    sensors_->set(thermal, open);
    // An open list shares the spare height with nothing: the chart keeps 158 points; a closed one
    // leaves the spare height to the chart.
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (open) {
        // A fixed height sets minimum and maximum together, so the other branch has to set both
        // again to release the card.
        chartCard_->setFixedHeight(158);
        column->setStretchFactor(chartCard_, 0);
        column->setStretchFactor(sensors_, 1);
    } else {
        // The least the card's content needs: 96 for the chart, 12 for the legend, 6 between them
        // and 22 for the margins of 11 above and below, 136 in all.
        chartCard_->setMinimumHeight(96 + 12 + 6 + 22);
        chartCard_->setMaximumHeight(QWIDGETSIZE_MAX);
        // The stretch factors are swapped as a pair, so one of the two takes the spare height and
        // the other none.
        column->setStretchFactor(chartCard_, 1);
        column->setStretchFactor(sensors_, 0);
    }
}

} // namespace vuzavo
