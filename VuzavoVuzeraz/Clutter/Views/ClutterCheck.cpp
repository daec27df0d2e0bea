/*
 * Decides from the model's selection whether an item shows a check mark or a lock, and draws it.
 * The tooltip and the painting both go through isLocked(), so the lock and its explanation appear
 * together.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterCheck.h"

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo {

bool ClutterCheck::isLocked(const ClutterModel& model, const std::string& path) {
    // A selected path keeps its mark even when canSelect() refuses it; the lock needs both answers
    // to be no.
    return !model.selection().isSelected(path) && !model.selection().canSelect(path);
}

QString ClutterCheck::tooltipKey(const ClutterModel& model, const std::string& path) {
    if (!isLocked(model, path)) return {};
    // Any locked path outside the library set gets the last-copy key, whatever made canSelect()
    // refuse it.
    return model.selection().libraryPaths().contains(path) ? QStringLiteral("clutter.photosLibrary")
                                                           : QStringLiteral("clutter.lastCopy");
}

void ClutterCheck::paint(QPainter& painter, const QRectF& box, const ClutterModel& model, const std::string& path) {
    if (isLocked(model, path)) {
        paintLock(painter, box);
        return;
    }
    SelectionMark::paintMark(painter, box,
                             model.selection().isSelected(path) ? SelectionState::all : SelectionState::none, true);
}

void ClutterCheck::paintLock(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::colour(Theme::amber, 0.14));
    painter.drawEllipse(box);
    paint::strokeInside(painter, box, -1, paint::colour(Theme::amber, 0.7), 1.2);
    // The glyph is centred at 46% of the box width: a box 20 wide gets a 9.2 glyph starting 4.6
    // left of the centre.
    const double glyph = box.width() * 0.46;
    drawSymbol(painter, QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph),
               QStringLiteral("lock.fill"), paint::colour(Theme::amber), SymbolWeight::bold);
    painter.restore();
}

} // namespace vuzavo
