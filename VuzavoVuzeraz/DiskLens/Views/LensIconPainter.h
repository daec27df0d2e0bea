#pragma once

#include <QRectF>

class QPainter;

namespace vuzavo {

struct LensIcon;

// Draws a node's icon from the desktop's icon theme, or, where the theme has none (no theme
// installed), the built-in symbol of its family, so no icon slot is ever left empty.
class LensIconPainter {
public:
    static void paint(QPainter& painter, const LensIcon& icon, const QRectF& rect);
    // The built-in symbol for a theme icon name (its family's, else a document).
    static const char* fallbackSymbol(const LensIcon& icon);
};

} // namespace vuzavo
