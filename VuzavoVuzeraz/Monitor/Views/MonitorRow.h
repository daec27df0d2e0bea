#pragma once

#include <QColor>
#include <QString>

class QPainter;

namespace vuzavo {

// The face shared by the panel's two strips (the battery row and the thermal row), 52 points
// high: a glowing symbol at the leading edge, a large value over its caption, and fact columns
// at the trailing edge.
struct MonitorRow {
    // Where the value column starts.
    static constexpr double textLeft = 11 + 34 + 10;

    // The symbol (size 19, medium) in the tint with its glow (opacity 0.7, radius 6), centred in a
    // 34-point frame after the 11-point padding; `glowKey` names its blurred picture.
    static void paintSymbol(QPainter& painter, double height, const QString& symbol, const QColor& tint,
                            const QString& glowKey);
    // The value (17, light, rounded, white) over its caption (10.5, medium, white at 0.5), from
    // textLeft up to 6 points before `right`, each cut to one line.
    static void paintHeadline(QPainter& painter, double right, double height, const QString& value,
                              const QString& caption);
    // A fact's column, trailing-aligned, ending at `right`: the localised title in upper case (10,
    // semibold, monospaced, letters `tracking` apart, white at 0.45) over the value (13, medium,
    // monospaced, white at 0.92). Returns its left edge.
    static double paintFact(QPainter& painter, double right, double height, const QString& titleKey,
                            const QString& value, double tracking);
};

} // namespace vuzavo
