/*
 * Shows one row per fan, or a note when there are none. The card matches its number of rows to the
 * list it is given, reusing the existing ones, then hands each row its fan and a limit common to
 * all. A row passes speed and colour on to its glyph, which is a child widget, and paints the
 * name, meter and numbers itself. Both the glyph's colour and the meter come from the same
 * fraction of fan and limit, so they agree.
 */
#include "VuzavoVuzeraz/Monitor/Views/FanCard.h"

#include "VuzavoVuzeraz/Monitor/ThermalReadings.h"
#include "VuzavoVuzeraz/Monitor/Views/FanGlyph.h"
#include "VuzavoVuzeraz/Monitor/Views/MeterBar.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace vuzavo {

namespace {

// The note of a machine without fans.
class FanlessNote : public QWidget {
public:
    FanlessNote() {
        setFixedHeight(24);
        setAccessibleName(text(QStringLiteral("monitor.fanless")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The symbol's box sets the layout: it is centred in the height, and the text starts 8
        // points after it.
        const double box = paint::symbolBox(14);
        drawSymbol(p, QRectF(0, (height() - box) / 2, box, box), QStringLiteral("fan.slash"), paint::white(0.5),
                   SymbolWeight::medium);
        const QFont font = paint::font(12, QFont::Medium);
        p.setFont(font);
        p.setPen(paint::white(0.75));
        const double x = box + 8;
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   paint::elide(text(QStringLiteral("monitor.fanless")), font, width() - x));
    }
};

} // namespace

FanCard::FanCard(QWidget* parent)
    : MonitorCard(QStringLiteral("monitor.fans"), QStringLiteral("fan.fill"), paint::colour(Theme::mint), std::nullopt,
                  parent),
      fanless_(new FanlessNote) {
    content()->addWidget(fanless_);
}

// Asks for the explicit hidden flag, as isVisible would also be false while the card's window is
// not shown.
bool FanCard::showsFanless() const { return !fanless_->isHidden(); }

void FanCard::set(const std::vector<ThermalFan>& fans) {
    fanless_->setHidden(!fans.empty());
    while (rows_.size() > fans.size()) {
        // Deleting the widget also takes it out of the layout, so only the pointer is left to
        // remove.
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < fans.size()) {
        auto* row = new FanRow;
        content()->addWidget(row);
        rows_.push_back(row);
    }
    // One limit for the whole card, worked out from all its fans before any row is set.
    const double limit = ThermalReadings::cardLimit(fans);
    for (std::size_t i = 0; i < fans.size(); ++i) rows_[i]->set(fans[i], limit);
}

FanRow::FanRow(QWidget* parent) : QWidget(parent), glyph_(new FanGlyph(this)) {
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Three points down leaves 24 of the row's 30 points between equal margins.
    glyph_->move(0, 3);
}

QString FanRow::rpmText(std::optional<double> rpm) {
    // A missing, non-finite or huge speed gives an empty text. The bound keeps the rounded number
    // well inside the 64-bit range, outside which llround has no defined result. 1199.6 becomes
    // 1200, written with the locale's digit grouping.
    if (!rpm || !std::isfinite(*rpm) || std::abs(*rpm) > 9e15) return {};
    return QLocale().toString(static_cast<qlonglong>(std::llround(*rpm)));
}

void FanRow::set(const ThermalFan& fan, double limit) {
    // Compared before the members are overwritten. The glyph and the accessible texts are updated
    // either way; only the row's own repaint depends on it.
    const bool changed = !(fan == fan_) || limit != limit_;
    fan_ = fan;
    limit_ = limit;
    const double fraction = ThermalReadings::fanFraction(fan, limit);
    glyph_->set(ThermalReadings::glyphSpeed(fan.rpm, limit), paint::colour(ThermalReadings::fanColour(fraction)));
    // Fan ids count from zero and the names from one, so id 0 is shown as 1.
    const QString name = text(QStringLiteral("monitor.fan"), {QString::number(fan.id + 1)});
    setAccessibleName(name);
    setAccessibleDescription(rpmText(fan.rpm) + QLatin1Char(' ') + text(QStringLiteral("monitor.rpm")));
    if (changed) update();
}

void FanRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double h = height();
    const double fraction = ThermalReadings::fanFraction(fan_, limit_);
    const QColor colour = paint::colour(ThermalReadings::fanColour(fraction));

    // The columns run from the left: 24 points for the glyph, a gap of 8, 78 for the name and
    // another gap, so the bar begins at 118.
    double x = 24 + 8;
    const QFont nameFont = paint::font(11.5, QFont::Medium);
    const paint::FittedText name = paint::fit(text(QStringLiteral("monitor.fan"), {QString::number(fan_.id + 1)}),
                                              nameFont, 78, 0.7);
    p.setFont(name.font);
    p.setPen(paint::white(0.85));
    p.drawText(QRectF(x, 0, 78, h), Qt::AlignLeft | Qt::AlignVCenter, name.text);
    x += 78 + 8;

    const double speedLeft = width() - 58.0;
    const double barRight = speedLeft - 8;
    // The bar takes what the fixed columns leave: in a row 400 wide it runs from 118 to 334. At
    // 184 or less its width is held at zero instead of turning negative.
    const QRectF bar(x, 9, std::max(0.0, barRight - x), MeterBar::barHeight);
    MeterBar::paint(p, bar, fraction, colour);
    const QFont limits = paint::font(8, QFont::Medium, paint::Design::monospaced);
    p.setFont(limits);
    p.setPen(paint::secondaryText());
    // The lowest and highest speeds share one line under the bar, each aligned to its own end; an
    // unknown one leaves its side blank.
    const QRectF limitRow(bar.left(), bar.bottom() + 2, bar.width(), paint::lineHeight(limits));
    p.drawText(limitRow, Qt::AlignLeft | Qt::AlignVCenter, rpmText(fan_.minRPM));
    p.drawText(limitRow, Qt::AlignRight | Qt::AlignVCenter, rpmText(fan_.maxRPM));

    const QFont speedFont = paint::font(14, QFont::Medium, paint::Design::monospaced);
    const QFont unitFont = paint::font(8.5, QFont::Medium, paint::Design::monospaced);
    const double speedH = paint::lineHeight(speedFont), unitH = paint::lineHeight(unitFont);
    // Speed and unit are centred as one block, the unit directly below the number.
    const double top = (h - speedH - unitH) / 2;
    p.setFont(speedFont);
    p.setPen(paint::white(0.95));
    p.drawText(QRectF(speedLeft, top, 58, speedH), Qt::AlignRight | Qt::AlignVCenter,
               paint::elide(rpmText(fan_.rpm), speedFont, 58));
    p.setFont(unitFont);
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(speedLeft, top + speedH, 58, unitH), Qt::AlignRight | Qt::AlignVCenter,
               text(QStringLiteral("monitor.rpm")));
}

} // namespace vuzavo
