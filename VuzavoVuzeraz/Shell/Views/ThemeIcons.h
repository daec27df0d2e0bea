#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;
class QSize;

namespace vuzavo {

// Pictures from the desktop's icon theme, looked up once per names, size and pixel ratio and kept
// for the life of the process, a miss as well: a name the theme lacks is answered only after
// every folder of the theme was tried (a home's ~/.local/share/icons/hicolor has no cache file,
// so each of its folders is asked for each name), which a repaint must never pay again. A change
// of the theme's name looks up afresh. Main thread only.
class ThemeIcons {
public:
    // The first of `names` the theme has, drawn as QIcon::paint draws it into a box of `box`
    // points for the pixel ratio (centred, never enlarged); null when the theme has none of them.
    static QPixmap picture(const QStringList& names, QSize box, double ratio);
    // Draws that picture over `rect` (taken to whole points, as QIcon::paint takes it); false,
    // drawing nothing, when the theme has none of the names.
    static bool paint(QPainter& painter, const QStringList& names, const QRectF& rect);
    // The first of `names` the theme has, as the theme's icon, for a caller that takes its own
    // sizes from it; null when the theme has none of them.
    static QIcon icon(const QStringList& names);
    // How many times the theme itself was asked for a name so far.
    static int lookups();
};

} // namespace vuzavo
