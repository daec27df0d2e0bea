#pragma once

#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace vuzavo {

// The round magnifier at the end of a row that shows the item in the file manager; painted by
// the rows, which route its clicks here.
struct ClutterRevealButton {
    static constexpr double side = 22;

    static void paint(QPainter& painter, const QRectF& box, bool hovering);
    // Shows the item in the file manager (through the shared reveal helper), or through `reveal`
    // when one is given (tests).
    static void press(const QString& path, const std::function<void(const QString&)>& reveal = {});
};

} // namespace vuzavo
