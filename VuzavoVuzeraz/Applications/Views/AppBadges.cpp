#include "VuzavoVuzeraz/Applications/Views/AppBadges.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPointF>
#include <QRectF>

namespace vuzavo {

std::vector<AppBadges::Entry> AppBadges::entries(const daziru::uninstall::InstalledApp& app) {
    std::vector<Entry> result;
    if (!app.isRemovable()) {
        result.push_back({QStringLiteral("apps.badgeProtected"), QStringLiteral("lock.fill"), paint::white(0.7)});
    }
    if (app.isRunning) {
        result.push_back(
            {QStringLiteral("apps.badgeRunning"), QStringLiteral("circle.fill"), paint::colour({0.4, 1.0, 0.7})});
    }
    if (app.source != daziru::uninstall::AppSource::bundle) {
        // Where a Linux application comes from tells how it goes.
        result.push_back({QStringLiteral("apps.source.") + QString::fromUtf8(rawValue(app.source).data()), QString(),
                          paint::colour(Theme::cyan)});
    } else if (app.isAppStoreApp) {
        result.push_back({QStringLiteral("apps.badgeStore"), QString(), paint::colour(Theme::cyan)});
    }
    return result;
}

double AppBadges::width(const daziru::uninstall::InstalledApp& app) {
    double total = 0;
    for (const Entry& entry : entries(app)) {
        total += (total > 0 ? spacing : 0) + Badge::widthFor(vuzavo::text(entry.titleKey), entry.symbol);
    }
    return total;
}

void AppBadges::paint(QPainter& painter, const QPointF& origin, const daziru::uninstall::InstalledApp& app) {
    double x = origin.x();
    for (const Entry& entry : entries(app)) {
        const QString title = vuzavo::text(entry.titleKey);
        const double w = Badge::widthFor(title, entry.symbol);
        Badge::paint(painter, QRectF(x, origin.y(), w, Badge::fixedHeight), title, entry.tint, entry.symbol);
        x += w + spacing;
    }
}

} // namespace vuzavo
