/*
 * Paints one clickable row from the model's thermal data and keeps no copy of the readings.
 * refresh() has to be called when the model changes: it turns the chevron, renews the accessible
 * description and schedules a paint, and paintEvent() reads the model again. The row is filled
 * from the right, each fact handing on the edge where the next one must end, so the headline comes
 * last and gets the remaining room.
 */
#include "VuzavoVuzeraz/Monitor/Views/ThermalRow.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailTap.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorRow.h"
#include "VuzavoVuzeraz/Monitor/Views/RoundButton.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double radius = 14;
// The fact captions' tracking.
constexpr double tracking = 1.6;

QColor tintOf(const ThermalData& thermal) {
    auto headline = thermal.headline();
    return headline ? paint::colour(ThermalFormat::heat(*headline)) : paint::colour(Theme::cyan);
}

} // namespace

ThermalRow::ThermalRow(MonitorModel& model, std::function<void()> open, QWidget* parent)
    : QWidget(parent), model_(model),
      expand_(new RoundButton(24, QStringLiteral("chevron.right"), 10, 0.75, QStringLiteral("monitor.allSensors"), this)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(vuzavo::text(QStringLiteral("monitor.temperature")));
    // A click or key anywhere outside the button opens the temperature page; only the focus ring
    // is drawn over the row, its hover shows in its own fill.
    tap_ = new DetailTap(this, std::move(open), DetailTap::Border::none);
    // Only the model is changed here; the chevron turns when refresh() reads the choice back.
    connect(expand_, &QAbstractButton::clicked, this, [this] {
        // The model persists the choice; the panel widens or narrows with it.
        model_.setShowsThermalDetails(!model_.showsThermalDetails());
    });
    refresh();
}

bool ThermalRow::isHovering() const { return tap_->isHovering(); }

// Starts from 0, so an empty list gives "0". Speeds of 1200 and 1249.6 give 1250, grouped as the
// locale does it.
QString ThermalRow::fanText(const std::vector<ThermalFan>& fans) {
    double fastest = 0;
    for (const auto& fan : fans) fastest = std::max(fastest, fan.rpm);
    return QLocale().toString(static_cast<qlonglong>(std::llround(fastest)));
}

void ThermalRow::refresh() {
    // The cast holds because the constructor always creates expand_ as a RoundButton.
    static_cast<RoundButton*>(expand_)->setTurned(model_.showsThermalDetails());
    const auto headline = model_.thermal().headline();
    setAccessibleDescription(headline ? ThermalFormat::degrees(*headline) : QStringLiteral("\u2013"));
    update();
}

// The button is 24 across and stays 11 from the right edge, centred in height. In a row 300 by 52
// it sits at 265, 14.
void ThermalRow::resizeEvent(QResizeEvent*) { expand_->move(width() - 11 - 24, (height() - 24) / 2); }

void ThermalRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    const ThermalData& thermal = model_.thermal();
    const QColor tint = tintOf(thermal);
    const bool details = model_.showsThermalDetails();
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(isHovering() ? 0.08 : 0.05));
    p.drawPath(paint::roundedRect(r, radius));
    QColor border = tint;
    border.setAlphaF(0.45);
    paint::strokeInside(p, r, radius, details ? border : paint::white(0.09), 1);

    const double h = r.height();
    MonitorRow::paintSymbol(p, h, QStringLiteral("thermometer.medium"), tint, QStringLiteral("thermometer"));

    // Starts left of the button with a gap of 10, using the same 11 and 24 as resizeEvent();
    // change them together or the facts run under the button. A row 300 wide starts at 255.
    double right = r.width() - 11 - 24 - 10;
    // The crossed-out fan appears only when sensors were read but no fan was among the data. With
    // neither, nothing is drawn and the space goes to the other facts.
    if (!thermal.fans.empty()) {
        right = MonitorRow::paintFact(p, right, h, QStringLiteral("monitor.rpm"), fanText(thermal.fans), tracking) - 10;
    } else if (!thermal.sensors.empty()) {
        const double b = paint::symbolBox(12);
        drawSymbol(p, QRectF(right - b, (h - b) / 2, b, b), QStringLiteral("fan.slash"), paint::white(0.45),
                   SymbolWeight::semibold);
        right -= b + 10;
    }
    if (auto gpu = thermal.average(ThermalGroup::gpu))
        right = MonitorRow::paintFact(p, right, h, QStringLiteral("monitor.gpu"), ThermalFormat::degrees(*gpu), tracking) - 10;

    const auto headline = thermal.headline();
    MonitorRow::paintHeadline(p, right, h, headline ? ThermalFormat::degrees(*headline) : QStringLiteral("\u2013"),
                              vuzavo::text(QStringLiteral("monitor.temperature")));
}

} // namespace vuzavo
