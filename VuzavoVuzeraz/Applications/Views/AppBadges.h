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

    // A badge as it is drawn in the room it has.
    struct Shown {
        Entry entry;
        QString title; // empty: the symbol alone
        double width = 0;
    };
    // The badges as they fit in `available` points: whole when they do; else those with a
    // symbol show it alone (a lock reads as "protected" without its word); else trailing badges
    // are left out and the last one kept is elided.
    static std::vector<Shown> fitted(const daziru::uninstall::InstalledApp& app, double available);

    static double width(const daziru::uninstall::InstalledApp& app, double available = unlimited);
    // The badges that fit `available` whole or as their symbol alone, none elided: what does not
    // fit gives way.
    static std::vector<Shown> uncut(const daziru::uninstall::InstalledApp& app, double available);
    // Draws the badges from `origin` (their top-leading corner) rightwards, fitted to `available`.
    static void paint(QPainter& painter, const QPointF& origin, const daziru::uninstall::InstalledApp& app,
                      double available = unlimited);
    static void paint(QPainter& painter, const QPointF& origin, const std::vector<Shown>& shown);
    static double width(const std::vector<Shown>& shown);

    static constexpr double unlimited = 1e9;
};

} // namespace vuzavo
