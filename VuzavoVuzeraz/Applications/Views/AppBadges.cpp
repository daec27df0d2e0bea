/*
 * Chooses, measures and draws the badge row of one application. entries() turns the application's
 * state into badges, titledOrSymbols() gives them titles and widths and drops to symbols when the
 * row is too wide, and fitted() and uncut() shorten what is still too wide, the first keeping one
 * badge if there are any, the second willing to keep none. Drawing uses the widths stored there,
 * so measuring and painting agree as long as both step by width plus spacing.
 */
#include "VuzavoVuzeraz/Applications/Views/AppBadges.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>

namespace vuzavo {

// The order matters, since a row that is too wide loses badges from the end: a protected badge
// outlasts a running one. The source and store badges exclude each other and have no symbol, so
// they cannot shrink to one.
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

namespace {

// Spacing goes between badges, not around them: widths 20, 30 and 40 give 20 + 4 + 30 + 4 + 40 =
// 98, and no badges give 0.
double totalWidth(const std::vector<AppBadges::Shown>& shown) {
    double total = 0;
    for (const auto& badge : shown) total += (total > 0 ? AppBadges::spacing : 0) + badge.width;
    return total;
}

// Every badge with its title, or, when they do not all fit, each badge that has a symbol as the
// symbol alone.
std::vector<AppBadges::Shown> titledOrSymbols(const daziru::uninstall::InstalledApp& app, double available) {
    std::vector<AppBadges::Shown> shown;
    for (AppBadges::Entry& entry : AppBadges::entries(app)) {
        QString title = vuzavo::text(entry.titleKey);
        const double w = Badge::widthFor(title, entry.symbol);
        shown.push_back({std::move(entry), std::move(title), w});
    }
    if (totalWidth(shown) <= available) return shown;
    for (auto& badge : shown) {
        if (badge.entry.symbol.isEmpty()) continue;
        badge.title.clear();
        badge.width = Badge::widthFor(badge.title, badge.entry.symbol);
    }
    return shown;
}

} // namespace

std::vector<AppBadges::Shown> AppBadges::fitted(const daziru::uninstall::InstalledApp& app, double available) {
    std::vector<Shown> shown = titledOrSymbols(app, available);
    while (shown.size() > 1 && totalWidth(shown) > available) shown.pop_back();
    if (!shown.empty() && totalWidth(shown) > available) {
        // One badge alone, wider than the room: its label elided (a symbol alone is the least).
        Shown& last = shown.back();
        // A title left here belongs to a badge without a symbol, as the others lost theirs when
        // the row did not fit. The empty badge's width is taken off first: with 60 points and a
        // frame of 16 the title gets 44, and never less than 0.
        const double frame = Badge::widthFor(QString(), last.entry.symbol);
        if (!last.title.isEmpty()) {
            last.title = Badge::elidedTitle(last.title, std::max(0.0, available - frame));
            last.width = Badge::widthFor(last.title, last.entry.symbol);
        }
    }
    return shown;
}

std::vector<AppBadges::Shown> AppBadges::uncut(const daziru::uninstall::InstalledApp& app, double available) {
    std::vector<Shown> shown = titledOrSymbols(app, available);
    while (!shown.empty() && totalWidth(shown) > available) shown.pop_back();
    return shown;
}

double AppBadges::width(const daziru::uninstall::InstalledApp& app, double available) {
    return totalWidth(fitted(app, available));
}

double AppBadges::width(const std::vector<Shown>& shown) { return totalWidth(shown); }

void AppBadges::paint(QPainter& painter, const QPointF& origin, const daziru::uninstall::InstalledApp& app,
                      double available) {
    paint(painter, origin, fitted(app, available));
}

void AppBadges::paint(QPainter& painter, const QPointF& origin, const std::vector<Shown>& shown) {
    double x = origin.x();
    for (const Shown& badge : shown) {
        Badge::paint(painter, QRectF(x, origin.y(), badge.width, Badge::fixedHeight), badge.title, badge.entry.tint,
                     badge.entry.symbol);
        x += badge.width + spacing;
    }
}

} // namespace vuzavo
