#pragma once

#include "DaziruUninstall/Models.h"

#include <QColor>
#include <QString>

#include <vector>

class QPainter;
class QPointF;

namespace vuzavo {

// The small badges of one application, in this order and each only when it applies: protected
// (this application or an Apple system application), running, from the App Store.
struct AppBadges {
    static constexpr double spacing = 4;

    struct Entry {
        QString titleKey;
        QString symbol;
        QColor tint;
    };
    static std::vector<Entry> entries(const daziru::uninstall::InstalledApp& app);

    static double width(const daziru::uninstall::InstalledApp& app);
    // Draws the badges from `origin` (their top-leading corner) rightwards.
    static void paint(QPainter& painter, const QPointF& origin, const daziru::uninstall::InstalledApp& app);
};

} // namespace vuzavo
