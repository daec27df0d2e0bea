#pragma once

#include <QColor>
#include <QImage>

#include <optional>

class QPainter;

namespace vuzavo {

// The application's icons, drawn in code: the application icon (a dark rounded square with a
// glowing six-armed spiral and a core disc, optionally with a progress ring) and the small tray
// glyph (a three-armed spiral the tray item turns).
class IconArtist {
public:
    static constexpr double dockSize = 512;
    static constexpr double glyphSize = 18;

    // The application icon, 512 by 512 points at the given pixel scale; with a progress (0 to 1)
    // it carries the progress ring.
    static QImage dockIcon(std::optional<double> progress, double scale = 1);
    // Draws the application icon into the square (0, 0, 512, 512) of the painter.
    static void drawDockIcon(QPainter& painter, std::optional<double> progress);

    // The tray glyph, 18 by 18 points, rotated by angle (radians, counter-clockwise), in colour.
    static QImage menuBarGlyph(double angle, QColor colour, double scale = 1);
    // The tray's glyph, `pixels` square: the glyph in colour over a soft outline of the opposite
    // lightness, so it reads on light and on dark panels alike.
    static QImage trayGlyph(double angle, QColor colour, int pixels);
};

} // namespace vuzavo
