#pragma once

#include "DaziruUninstall/Models.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace vuzavo {

// One leftover in a list: selection mark, the symbol of its group, file name (with a lock when it
// needs administrator rights) over its folder, optionally the confidence badge, the size and a
// reveal button. Lists draw their rows with it, only those in view; the row never touches a
// model: a click calls the caller's toggle, or its reveal when it hits the button.
class LeftoverRow {
public:
    static constexpr double height = 38;
    static constexpr double revealSide = 22;

    LeftoverRow(const daziru::uninstall::Leftover& item, bool selected, bool showsConfidence, bool hovering = false)
        : item_(item), selected_(selected), showsConfidence_(showsConfidence), hovering_(hovering) {}

    void paint(QPainter& painter, const QRectF& rect) const;
    // What the row tells when the pointer rests on it: whose the item still is, why a locked item stays.
    static QString toolTip(const daziru::uninstall::Leftover& item);
    // "Still used by the app at <path>" for what another copy of the program, or another
    // application naming the same entry or icon, still uses; empty otherwise.
    static QString usedByText(const daziru::uninstall::Leftover& item);

    // The reveal button of a row drawn in rect.
    static QRectF revealRect(const QRectF& rect);
    // A click at `point` inside the row: the reveal button reveals, anywhere else toggles.
    static void click(const QRectF& rect, QPointF point, const std::function<void()>& onToggle,
                      const std::function<void()>& onReveal);

private:
    const daziru::uninstall::Leftover& item_;
    bool selected_;
    bool showsConfidence_;
    bool hovering_;
};

} // namespace vuzavo
