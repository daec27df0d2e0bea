#include "VuzavoVuzeraz/Frame/Views/DevicePoint.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vuzavo {

namespace {

// The screen's rectangle in device pixels: a scaled screen keeps its corner where the window
// system has it and spans its logical size times its factor from there.
QRect devicePixels(const QScreen& screen) {
    const QRect logical = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    return {logical.topLeft(), QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio))};
}

int distance(const QRect& rect, QPoint point) {
    const int dx = std::max({rect.left() - point.x(), 0, point.x() - rect.right()});
    const int dy = std::max({rect.top() - point.y(), 0, point.y() - rect.bottom()});
    return dx + dy;
}

} // namespace

QPoint logicalFromDevicePixels(QPoint device) {
    QScreen* nearest = nullptr;
    int best = std::numeric_limits<int>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const int away = distance(devicePixels(*screen), device);
        if (away < best) {
            best = away;
            nearest = screen;
        }
    }
    if (!nearest) return device;
    const QRect logical = nearest->geometry();
    const qreal ratio = nearest->devicePixelRatio();
    const QPointF scaled = QPointF(logical.topLeft()) + QPointF(device - logical.topLeft()) / ratio;
    const QPoint point(static_cast<int>(std::floor(scaled.x())), static_cast<int>(std::floor(scaled.y())));
    return {std::clamp(point.x(), logical.left(), logical.right()), std::clamp(point.y(), logical.top(), logical.bottom())};
}

} // namespace vuzavo
