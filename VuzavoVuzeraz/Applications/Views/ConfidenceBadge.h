#pragma once

#include "DaziruUninstall/Models.h"

#include <QColor>
#include <QString>

class QPainter;
class QPointF;

namespace vuzavo {

// The badge that names how sure the match of a leftover is: maybe, likely or exact.
struct ConfidenceBadge {
    static QString titleKey(daziru::uninstall::MatchConfidence confidence);
    static QString symbol(daziru::uninstall::MatchConfidence confidence);
    static QColor tint(daziru::uninstall::MatchConfidence confidence);

    static double width(daziru::uninstall::MatchConfidence confidence);
    // Draws the badge with its top-leading corner at origin.
    static void paint(QPainter& painter, const QPointF& origin, daziru::uninstall::MatchConfidence confidence);
};

} // namespace vuzavo
