#include "VuzavoVuzeraz/Applications/Views/ConfidenceBadge.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>

namespace vuzavo {

namespace {

using daziru::uninstall::MatchConfidence;

struct Look {
    const char* titleKey;
    const char* symbol;
};
// By raw value: weak, strong, exact.
constexpr std::array<Look, 3> looks{{
    {"apps.weak", "questionmark"},
    {"apps.strong", "link"},
    {"apps.exact", "checkmark.seal.fill"},
}};

const Look& look(MatchConfidence confidence) { return looks[std::size_t(daziru::uninstall::rawValue(confidence))]; }

} // namespace

QString ConfidenceBadge::titleKey(MatchConfidence confidence) { return QString::fromLatin1(look(confidence).titleKey); }

QString ConfidenceBadge::symbol(MatchConfidence confidence) { return QString::fromLatin1(look(confidence).symbol); }

QColor ConfidenceBadge::tint(MatchConfidence confidence) {
    switch (confidence) {
    case MatchConfidence::weak:
        return paint::colour(Theme::magenta);
    case MatchConfidence::strong: {
        // Violet a third of the way to white, mixed in a perceptual (OKLab) space.
        auto toLinear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        auto toSrgb = [](double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; };
        auto oklab = [&](RGB c) {
            const double r = toLinear(c.r), g = toLinear(c.g), b = toLinear(c.b);
            const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
            const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
            const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
            return std::array<double, 3>{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
                                         1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
                                         0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
        };
        const auto a = oklab(Theme::violet);
        const auto w = oklab(Theme::white);
        std::array<double, 3> mix{};
        for (std::size_t i = 0; i < 3; ++i) mix[i] = a[i] + (w[i] - a[i]) * 0.35;
        const double l = std::pow(mix[0] + 0.3963377774 * mix[1] + 0.2158037573 * mix[2], 3);
        const double m = std::pow(mix[0] - 0.1055613458 * mix[1] - 0.0638541728 * mix[2], 3);
        const double s = std::pow(mix[0] - 0.0894841775 * mix[1] - 1.2914855480 * mix[2], 3);
        auto channel = [&](double v) { return std::clamp(toSrgb(v), 0.0, 1.0); };
        return paint::colour({channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                              channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                              channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)});
    }
    case MatchConfidence::exact:
        return paint::colour(Theme::cyan);
    }
    return paint::colour(Theme::cyan);
}

double ConfidenceBadge::width(MatchConfidence confidence) {
    return Badge::widthFor(vuzavo::text(titleKey(confidence)), symbol(confidence));
}

void ConfidenceBadge::paint(QPainter& painter, const QPointF& origin, MatchConfidence confidence) {
    Badge::paint(painter, QRectF(origin.x(), origin.y(), width(confidence), Badge::fixedHeight),
                 vuzavo::text(titleKey(confidence)), tint(confidence), symbol(confidence));
}

} // namespace vuzavo
