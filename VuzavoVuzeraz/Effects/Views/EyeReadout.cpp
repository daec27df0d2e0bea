#include "VuzavoVuzeraz/Effects/Views/EyeReadout.h"

#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"

#include <algorithm>
#include <cmath>

namespace vuzavo {

bool EyeReadout::withinEye(double eye, QPointF centre, const QRectF& band, double width) {
    const double far = std::max(std::abs(band.top() - centre.y()), std::abs(band.bottom() - centre.y()));
    return std::hypot(width / 2, far) <= DaziruRenderer::clearRadius(eye) + 0.01;
}

bool EyeReadout::withinRing(QSizeF swirl, QPointF centre, const QRectF& band, double width) {
    return withinEye(DaziruRenderer::eyeRadius(swirl), centre, band, width);
}

double EyeReadout::stackScale(QSizeF swirl, const std::vector<QSizeF>& lines) {
    std::vector<Line> bare;
    bare.reserve(lines.size());
    for (const QSizeF& line : lines) bare.push_back({line});
    const std::vector<double> scales = stackScales(swirl, bare);
    return scales.empty() ? 1 : scales.front();
}

std::vector<double> EyeReadout::stackScales(QSizeF swirl, const std::vector<Line>& lines) {
    bool keepLeast = true;
    auto scaleOf = [&](const Line& line, double scale) { return keepLeast ? std::max(scale, line.least) : scale; };
    auto fits = [&](double scale) {
        double total = 0;
        for (const Line& line : lines) total += line.text.height() * scaleOf(line, scale) + 2 * line.margin;
        double top = -total / 2;
        for (const Line& line : lines) {
            const double lineScale = scaleOf(line, scale);
            const QRectF band(0, top + line.margin, 0, line.text.height() * lineScale);
            // Text set small is a little wider than its full size scaled down (hinting).
            if (!withinRing(swirl, QPointF(), band, line.text.width() * lineScale * 1.06 + 1)) return false;
            top += band.height() + 2 * line.margin;
        }
        return true;
    };
    constexpr double least = 0.3;
    double scale = 1;
    if (!fits(1)) {
        if (!fits(least)) keepLeast = false;
        if (!fits(least)) {
            scale = least;
        } else {
            double low = least, high = 1;
            for (int step = 0; step < 24; ++step) {
                const double middle = (low + high) / 2;
                (fits(middle) ? low : high) = middle;
            }
            scale = low;
        }
    }
    std::vector<double> scales;
    scales.reserve(lines.size());
    for (const Line& line : lines) scales.push_back(scaleOf(line, scale));
    return scales;
}

EyeReadout EyeReadout::in(QSizeF swirl, const QRectF& rect, double numberHeight, double gap, double unitHeight,
                          double numberWidth, double unitWidth) {
    // The unit keeps 0.8 of its size where it can, and reads no smaller.
    constexpr double unitFloor = 0.8;
    // Where the pair cannot stand in the eye together, the number alone is centred and fitted.
    bool numberAlone = false;
    auto layOut = [&](double scale) {
        EyeReadout readout;
        readout.scale = scale;
        readout.unitScale = std::max(scale, unitFloor);
        readout.room = DaziruRenderer::eyeRoom(swirl);
        const double numberBand = numberHeight * readout.scale;
        const double gapBand = gap * readout.scale;
        const double unitBand = unitHeight * readout.unitScale;
        const double top = rect.center().y() - (numberAlone ? numberBand : numberBand + gapBand + unitBand) / 2;
        readout.number = QRectF(rect.left(), top, rect.width(), numberBand);
        readout.unit = QRectF(rect.left(), top + numberBand + gapBand, rect.width(), unitBand);
        readout.unitOverRing =
            unitWidth > 0 && !withinRing(swirl, rect.center(), readout.unit, unitWidth * readout.unitScale * 1.06 + 1);
        return readout;
    };
    // Text set small is a little wider than its full size scaled down (hinting): a margin for it.
    auto fits = [&](const EyeReadout& readout) {
        return withinRing(swirl, rect.center(), readout.number, numberWidth * readout.scale * 1.06 + 1) &&
               (numberAlone || !readout.unitOverRing);
    };
    const double tallest = DaziruRenderer::eyeFit(swirl, numberHeight + gap + unitHeight);
    EyeReadout readout = layOut(tallest);
    if ((numberWidth <= 0 && unitWidth <= 0) || fits(readout)) return readout;
    // The largest scale whose number box clears the ring: smaller scales only bring it nearer the
    // centre, so halving the interval finds it. Below a third of its size a figure no longer reads.
    constexpr double least = 0.3;
    auto largest = [&] {
        double low = std::min(least, tallest), high = tallest;
        for (int step = 0; step < 24; ++step) {
            const double middle = (low + high) / 2;
            (fits(layOut(middle)) ? low : high) = middle;
        }
        return low;
    };
    double scale = largest();
    if (!fits(layOut(scale))) {
        numberAlone = true;
        scale = largest();
    }
    return layOut(scale);
}

} // namespace vuzavo
