#pragma once

#include <QImage>

#include <optional>
#include <string>

class QPainter;
class QRectF;

namespace vuzavo {

// The picture of an application: the icon file its bundle names, decoded at the size it is drawn
// (the image formats plug-ins read .icns), or the desktop's generic application icon. Pictures are
// kept per file and size while their screen lasts, so scrolling decodes nothing twice.
struct AppIcon {
    // `pixels` is the side in device pixels.
    static QImage image(const std::optional<std::string>& file, int pixels);
    // Lets the kept icons go (a screen that showed them was left); they are decoded again when drawn.
    static void releaseCache();
    // Draws the icon into rect, at the given saturation (1 full colour, 0 grey).
    static void paint(QPainter& painter, const QRectF& rect, const std::optional<std::string>& file,
                      double saturation = 1);
    // The picture with its colours moved toward grey.
    static QImage desaturated(const QImage& image, double saturation);
};

} // namespace vuzavo
