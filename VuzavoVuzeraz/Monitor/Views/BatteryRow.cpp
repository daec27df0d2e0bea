#include "VuzavoVuzeraz/Monitor/Views/BatteryRow.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

namespace {

QFont factTitleFont() {
    QFont f = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    return f;
}
QFont factValueFont() { return paint::font(13, QFont::Medium, paint::Design::monospaced); }

// A fact's column, trailing-aligned, ending at `right`; returns its left edge.
double fact(QPainter& p, double right, double height, const QString& key, const QString& value) {
    const QString title = paint::upper(text(key));
    const double w = std::max(paint::textWidth(title, factTitleFont()), paint::textWidth(value, factValueFont()));
    const double titleH = paint::lineHeight(factTitleFont()), valueH = paint::lineHeight(factValueFont());
    const double top = (height - titleH - 2 - valueH) / 2;
    p.setFont(factTitleFont());
    p.setPen(paint::white(0.45));
    p.drawText(QRectF(right - w, top, w, titleH), Qt::AlignRight | Qt::AlignVCenter, title);
    p.setFont(factValueFont());
    p.setPen(paint::white(0.92));
    p.drawText(QRectF(right - w, top + titleH + 2, w, valueH), Qt::AlignRight | Qt::AlignVCenter, value);
    return right - w;
}

} // namespace

BatteryRow::BatteryRow(QWidget* parent) : QWidget(parent) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

RGB BatteryRow::tint(const BatterySample& battery) {
    return battery.percent > 19 || battery.isPluggedIn ? Theme::cyan : Theme::magenta;
}

QString BatteryRow::symbol(const BatterySample& battery) {
    if (battery.isCharging) return QStringLiteral("battery.100percent.bolt");
    if (battery.percent < 13) return QStringLiteral("battery.0percent");
    if (battery.percent < 38) return QStringLiteral("battery.25percent");
    if (battery.percent < 63) return QStringLiteral("battery.50percent");
    if (battery.percent < 88) return QStringLiteral("battery.75percent");
    return QStringLiteral("battery.100percent");
}

QString BatteryRow::stateKey(const BatterySample& battery) {
    if (battery.isCharging) return QStringLiteral("monitor.charging");
    if (battery.isPluggedIn) return QStringLiteral("monitor.pluggedIn");
    return QStringLiteral("monitor.onBattery");
}

void BatteryRow::set(const BatterySample& battery) {
    if (battery == battery_) return;
    battery_ = battery;
    setAccessibleName(text(QStringLiteral("monitor.groupBattery")));
    setAccessibleDescription(MonitorModel::percent(battery.percent / 100.0) + QStringLiteral(", ") +
                             text(stateKey(battery)));
    update();
}

void BatteryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    MonitorCard::paintSurface(p, QRectF(rect()));
    const RGB colour = tint(battery_);
    const double h = height();

    const double box = paint::symbolBox(19);
    const QRectF symbolRect(11 + (34 - box) / 2, (h - box) / 2, box, box);
    const QString name = symbol(battery_);
    MonitorGlow::draw(p, symbolRect, paint::colour(colour, 0.7), 6, QStringLiteral("battery|") + name,
                      [&](QPainter& q) { drawSymbol(q, symbolRect, name, paint::colour(colour), SymbolWeight::medium); });

    double right = width() - 11.0;
    if (battery_.health)
        right = fact(p, right, h, QStringLiteral("monitor.health"), MonitorModel::percent(*battery_.health)) - 10;
    if (battery_.cycleCount)
        right = fact(p, right, h, QStringLiteral("monitor.cycles"), QLocale().toString(*battery_.cycleCount)) - 10;

    const double x = 11 + 34 + 10;
    const QFont big = paint::font(17, QFont::Light, paint::Design::rounded);
    const QFont small = paint::font(10.5, QFont::Medium);
    const double bigH = paint::lineHeight(big), smallH = paint::lineHeight(small);
    const double top = (h - bigH - 1 - smallH) / 2;
    const double available = std::max(0.0, right - 6 - x);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, top, available, bigH), Qt::AlignLeft | Qt::AlignVCenter,
               paint::elide(MonitorModel::percent(battery_.percent / 100.0), big, available));
    p.setFont(small);
    p.setPen(paint::white(0.5));
    p.drawText(QRectF(x, top + bigH + 1, available, smallH), Qt::AlignLeft | Qt::AlignVCenter,
               paint::elide(text(stateKey(battery_)), small, available));
}

} // namespace vuzavo
