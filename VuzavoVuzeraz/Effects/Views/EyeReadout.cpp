#include "VuzavoVuzeraz/Effects/Views/EyeReadout.h"

#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"

#include <algorithm>

namespace vuzavo {

EyeReadout EyeReadout::in(QSizeF swirl, const QRectF& rect, double numberHeight, double gap, double unitHeight) {
    EyeReadout readout;
    readout.scale = DaziruRenderer::eyeFit(swirl, numberHeight + gap + unitHeight);
    readout.unitScale = std::max(readout.scale, 0.8);
    readout.room = DaziruRenderer::eyeRoom(swirl);
    const double numberBand = numberHeight * readout.scale;
    const double gapBand = gap * readout.scale;
    const double unitBand = unitHeight * readout.unitScale;
    const double top = rect.center().y() - (numberBand + gapBand + unitBand) / 2;
    readout.number = QRectF(rect.left(), top, rect.width(), numberBand);
    readout.unit = QRectF(rect.left(), top + numberBand + gapBand, rect.width(), unitBand);
    return readout;
}

} // namespace vuzavo
