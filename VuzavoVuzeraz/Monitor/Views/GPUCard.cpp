/*
 * Shows one reading of the graphics processor in three widgets side by side: a ring with the load,
 * a title line with name and temperature, and a sparkline of past loads. GPUCard::set hands each
 * widget its part. The ring and the title keep their own copy and repaint only when it differs, so
 * repeated equal readings cost them little.
 */
#include "VuzavoVuzeraz/Monitor/Views/GPUCard.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Monitor/ThermalReadings.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Monitor/Views/Sparkline.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

// Draws the load as an arc running clockwise from the top over a faint full circle, with the
// percentage in the middle.
class GPUCard::Ring : public QWidget {
public:
    Ring() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(52, 52);
    }
    void set(double load) {
        if (load == load_) return;
        load_ = load;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The inset is a margin of 2 plus half the 5-point pen, since a stroke lies centred on its
        // path. That leaves a circle 52 - 9 = 43 points across.
        const QRectF box = QRectF(rect()).adjusted(2 + 2.5, 2 + 2.5, -2 - 2.5, -2 - 2.5);
        p.setPen(QPen(paint::white(0.09), 5, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(box);
        const double f = arcFraction(load_);
        QPainterPath arc;
        arc.arcMoveTo(box, 90);
        // Qt counts angles counter-clockwise from three o'clock, so 90 is the top and a negative
        // sweep runs clockwise. A load of 0.25 sweeps -90 degrees and ends at the right.
        arc.arcTo(box, 90, -f * 360);
        const RGB colour = ThermalReadings::gpuColour(load_);
        // The arc's glow, blurred once for each load shown.
        MonitorGlow::draw(
            p, QRectF(rect()), paint::colour(colour, 0.7), 4, QStringLiteral("gpuArc|%1").arg(f, 0, 'f', 4),
            [&](QPainter& q) { q.strokePath(arc, QPen(QColor(Qt::white), 5, Qt::SolidLine, Qt::RoundCap)); }, true);
        // A conical gradient runs counter-clockwise, against the arc, so a growing load passes
        // cyan, violet, magenta and cyan again. Both ends are cyan, which avoids a seam at the
        // top.
        QConicalGradient spectrum(box.center(), 90);
        spectrum.setColorAt(0, paint::colour(Theme::cyan));
        spectrum.setColorAt(1.0 / 3, paint::colour(Theme::magenta));
        spectrum.setColorAt(2.0 / 3, paint::colour(Theme::violet));
        spectrum.setColorAt(1, paint::colour(Theme::cyan));
        p.strokePath(arc, QPen(QBrush(spectrum), 5, Qt::SolidLine, Qt::RoundCap));
        // The text gets 52 - 4 - 14 = 34 points, less than the 38 points free inside the stroke.
        const paint::FittedText value = paint::fit(MonitorModel::percent(load_),
                                                   paint::font(12.5, QFont::Medium, paint::Design::rounded),
                                                   width() - 4 - 14, 0.7);
        p.setFont(value.font);
        p.setPen(Qt::white);
        p.drawText(QRectF(rect()), Qt::AlignCenter, value.text);
    }

private:
    // Starts outside the range of loads, so that a first load of 0 still counts as a change.
    double load_ = -1;
};

// One line of text with the name at the left and, if there is one, the temperature at the right.
class GPUCard::Title : public QWidget {
public:
    Title() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The height is rounded up to whole pixels so that the name's line is not cut.
        setFixedHeight(static_cast<int>(std::ceil(paint::lineHeight(nameFont()))));
    }
    void set(QString name, std::optional<double> celsius) {
        if (name == name_ && celsius == celsius_) return;
        name_ = std::move(name);
        celsius_ = celsius;
        update();
    }
    static QFont nameFont() { return paint::font(12.5, QFont::Medium); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        double right = width();
        // The temperature is laid out first because it must stay whole; the name then gets what
        // remains.
        if (celsius_) {
            const QFont font = paint::font(12, QFont::Medium, paint::Design::monospaced);
            const QString degrees = ThermalFormat::degrees(*celsius_);
            const double w = paint::textWidth(degrees, font);
            p.setFont(font);
            p.setPen(paint::tintedText(ThermalFormat::heat(*celsius_)));
            p.drawText(QRectF(right - w - 1, 0, w + 1, height()), Qt::AlignRight | Qt::AlignVCenter, degrees);
            // Takes away the temperature's width and a gap of 6 points. In a narrow card this can
            // fall below 0, hence the limits on the name's width below.
            right -= w + 6;
        }
        p.setFont(nameFont());
        p.setPen(paint::white(0.92));
        p.drawText(QRectF(0, 0, std::max(0.0, right), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   paint::elide(name_, nameFont(), std::max(0.0, right), Qt::ElideMiddle));
    }

private:
    QString name_;
    std::optional<double> celsius_;
};

// The three widgets are made without a parent and get one through the layouts they are added to.
// The stretches above and below the title and sparkline keep that pair centred beside the ring.
GPUCard::GPUCard(QWidget* parent)
    : MonitorCard(QStringLiteral("monitor.gpuLoad"), QStringLiteral("square.3.layers.3d.top.filled"),
                  paint::colour(Theme::violet), std::nullopt, parent),
      ring_(new Ring), title_(new Title), sparkline_(new Sparkline(120)) {
    sparkline_->setFixedHeight(26);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(ring_);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    column->addStretch(1);
    column->addWidget(title_);
    column->addWidget(sparkline_);
    column->addStretch(1);
    row->addLayout(column, 1);
    content()->addLayout(row);
}

double GPUCard::arcFraction(double load) {
    // The lower limit keeps a short stub visible when idle, 0.012 * 360 = 4.32 degrees. The
    // negated test also sends a load that is not a number here.
    if (!(load > 0.012)) return 0.012;
    return std::min(load, 1.0);
}

void GPUCard::set(double load, std::optional<std::string> name, std::optional<double> celsius,
                  std::vector<double> history) {
    ring_->set(load);
    const QString shown = name ? QString::fromStdString(*name) : QStringLiteral("GPU");
    title_->set(shown, celsius);
    sparkline_->setValues(std::move(history));
    // The ring and the title paint their text themselves, so the same name and percentage are
    // given to assistive tools as a description.
    setAccessibleDescription(shown + QStringLiteral(", ") + MonitorModel::percent(load));
}

} // namespace vuzavo
