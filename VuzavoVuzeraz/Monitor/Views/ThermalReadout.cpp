/*
 * Keeps three optional readings and paints them as rows down one tile. New data enters through
 * set(), which does nothing for unchanged readings and otherwise stores them, renews the
 * accessible description and asks for a repaint. paintEvent() then gets its wording from
 * valueText(), trendLook() and peakText() and moves a y position down by one line height plus 3
 * after each row. A missing reading still takes up its row, so the rows below keep their places.
 */
#include "VuzavoVuzeraz/Monitor/Views/ThermalReadout.h"

#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Monitor/Views/HeatGauge.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QLocale>
#include <QPainter>

namespace vuzavo {

namespace {
constexpr double radius = 14;
QFont captionFont() {
    QFont f = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    return f;
}
} // namespace

ThermalReadout::ThermalReadout(const QString& titleKey, QWidget* parent) : QWidget(parent), titleKey_(titleKey) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text(titleKey));
}

void ThermalReadout::set(std::optional<double> value, std::optional<double> peak, std::optional<double> trend) {
    // Two empty optionals compare equal and an empty one differs from any number, so gaining or
    // losing a reading counts as a change.
    if (value == value_ && peak == peak_ && trend == trend_) return;
    value_ = value;
    peak_ = peak;
    trend_ = trend;
    setAccessibleDescription(valueText());
    update();
}

QString ThermalReadout::valueText() const {
    return value_ ? ThermalFormat::shortForm(*value_) : QStringLiteral("\u2013");
}

// The arrow and colour are chosen from the unrounded trend, the text from the rounded one. A trend
// of 1.04 gets the amber rising arrow and reads +1.0, while exactly 1 also reads +1.0 but keeps
// the faint level arrow.
ThermalReadout::TrendLook ThermalReadout::trendLook(std::optional<double> trend) {
    // The empty symbol is what makes paintEvent() leave the trend row blank.
    if (!trend) return {{}, Theme::white, 1, QStringLiteral(" "), false};
    const double x = *trend;
    TrendLook look;
    if (x > 1) {
        look = {QStringLiteral("arrow.up.right"), Theme::amber, 1, {}, true};
    } else if (x < -1) {
        look = {QStringLiteral("arrow.down.right"), Theme::cyan, 1, {}, false};
    } else {
        look = {QStringLiteral("arrow.right"), Theme::white, 0.4, {}, false};
    }
    // Rounding comes before the sign is chosen, so a tiny drop shows no minus: -0.04 rounds to
    // zero, takes neither branch and reads 0.0, while -0.26 becomes -0.3. The digits are formatted
    // from the absolute value because the locale's sign is put in front separately.
    const double rounded = std::round(x * 10) / 10;
    QString number = QLocale().toString(std::abs(rounded), 'f', 1);
    if (rounded > 0) number = QLocale().positiveSign() + number;
    else if (rounded < 0) number = QLocale().negativeSign() + number;
    look.text = number + QStringLiteral(" \u00B0C/min");
    return look;
}

QString ThermalReadout::peakText(std::optional<double> peak) {
    if (!peak) return QStringLiteral(" ");
    return text(QStringLiteral("monitor.tempMax")) + QLatin1Char(' ') + ThermalFormat::degrees(*peak);
}

void ThermalReadout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    const QColor tint = value_ ? paint::colour(ThermalFormat::heat(*value_)) : paint::secondaryText();
    // Scales the tint's own alpha instead of replacing it, so a tint that is already translucent
    // stays in proportion.
    auto tinted = [&](double opacity) {
        QColor c = tint;
        c.setAlphaF(tint.alphaF() * opacity);
        return c;
    };
    QLinearGradient ground(r.topLeft(), r.bottomLeft());
    ground.setColorAt(0, tinted(0.16));
    ground.setColorAt(1, paint::white(0.04));
    p.setPen(Qt::NoPen);
    p.fillPath(paint::roundedRect(r, radius), ground);
    paint::strokeInside(p, r, radius, tinted(0.32), 1);

    const QRectF inner = r.adjusted(10, 10, -10, -10);
    HeatGauge::paint(p, QRectF(inner.right() - 5, inner.top(), 5, inner.height()), value_);
    // The text width leaves out the 5 wide gauge and a gap of 6 beside it. A tile 120 wide has 100
    // inside its margins and 89 for text.
    const double w = inner.width() - 5 - 6;
    double y = inner.top();

    const QFont caption = captionFont();
    const paint::FittedText title = paint::fit(paint::upper(text(titleKey_)), caption, w, 0.6);
    p.setFont(title.font);
    p.setPen(paint::white(0.6));
    // Measured with the unfitted caption font, so a title fitted into a narrow tile does not shift
    // the rows below. The value row takes its height in the same way.
    const double captionH = paint::lineHeight(caption);
    p.drawText(QRectF(inner.left(), y, w, captionH), Qt::AlignLeft | Qt::AlignVCenter, title.text);
    y += captionH + 3;

    const paint::FittedText value = paint::fit(valueText(), paint::font(27, QFont::Light, paint::Design::rounded), w, 0.6);
    const double valueH = paint::lineHeight(paint::font(27, QFont::Light, paint::Design::rounded));
    // Only as wide as the fitted text plus 2, and never wider than the text column.
    const QRectF valueRect(inner.left(), y, std::min(w, value.width + 2), valueH);
    MonitorGlow::draw(p, valueRect, tinted(0.85), 9, QStringLiteral("readout|") + value.text + QString::number(value.font.pointSizeF()),
                      [&](QPainter& q) {
                          q.setFont(value.font);
                          q.setPen(Qt::white);
                          q.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, value.text);
                      });
    y += valueH + 3;

    const QFont small = paint::font(9.5, QFont::DemiBold, paint::Design::monospaced);
    const double smallH = paint::lineHeight(small);
    const TrendLook look = trendLook(trend_);
    if (!look.symbol.isEmpty()) {
        const QRectF row(inner.left(), y, w, smallH);
        // Takes the painter as a parameter because the same drawing runs either directly on the
        // tile or inside MonitorGlow::draw(), which hands over a painter of its own.
        auto drawTrend = [&](QPainter& q) {
            const double box = paint::symbolBox(8.5);
            const QColor colour = paint::colour(look.colour, look.opacity);
            drawSymbol(q, QRectF(row.left(), row.center().y() - box / 2, box, box), look.symbol, colour, SymbolWeight::heavy);
            const paint::FittedText fitted = paint::fit(look.text, small, row.width() - box - 3, 0.7);
            q.setFont(fitted.font);
            q.setPen(colour);
            q.drawText(QRectF(row.left() + box + 3, row.top(), row.width() - box - 3, row.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
        };
        if (look.glows) {
            MonitorGlow::draw(p, row, paint::colour(Theme::amber, 0.6), 4, QStringLiteral("trend|") + look.text, drawTrend);
        } else {
            drawTrend(p);
        }
    }
    // Advances even when no trend was drawn, which keeps the peak at the same height.
    y += smallH + 3;

    const QFont peakFont = paint::font(9.5, QFont::Medium, paint::Design::monospaced);
    const paint::FittedText peak = paint::fit(peakText(peak_), peakFont, w, 0.7);
    p.setFont(peak.font);
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(inner.left(), y, w, paint::lineHeight(peakFont)), Qt::AlignLeft | Qt::AlignVCenter, peak.text);
}

} // namespace vuzavo
