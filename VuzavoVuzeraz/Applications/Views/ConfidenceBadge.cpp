/*
 * Maps a match confidence to a title, symbol and colour and hands them to the shared Badge for
 * measuring and drawing. It holds no state, so a row can ask for the width first, place the badge
 * from its right edge and then paint it.
 */
#include "VuzavoVuzeraz/Applications/Views/ConfidenceBadge.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPointF>
#include <QRectF>

#include <array>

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

// The raw value is the index, unchecked: the table's order must follow the enumeration, and a new
// confidence needs an entry here and a case in tint.
const Look& look(MatchConfidence confidence) { return looks[std::size_t(daziru::uninstall::rawValue(confidence))]; }

} // namespace

QString ConfidenceBadge::titleKey(MatchConfidence confidence) { return QString::fromLatin1(look(confidence).titleKey); }

QString ConfidenceBadge::symbol(MatchConfidence confidence) { return QString::fromLatin1(look(confidence).symbol); }

QColor ConfidenceBadge::tint(MatchConfidence confidence) {
    switch (confidence) {
    case MatchConfidence::weak:
        return paint::colour(Theme::magenta);
    case MatchConfidence::strong:
        // Violet a third of the way to white, as the eye sees it.
        return paint::colour(Theme::mixPerceptual(Theme::violet, Theme::white, 0.35));
    case MatchConfidence::exact:
        return paint::colour(Theme::cyan);
    }
    // Reached only by a value outside the three cases; it gives the function a result on every
    // path.
    return paint::colour(Theme::cyan);
}

// Measures the same translated title and symbol that paint draws, so the reserved width matches
// the badge in each language.
double ConfidenceBadge::width(MatchConfidence confidence) {
    return Badge::widthFor(vuzavo::text(titleKey(confidence)), symbol(confidence));
}

void ConfidenceBadge::paint(QPainter& painter, const QPointF& origin, MatchConfidence confidence) {
    Badge::paint(painter, QRectF(origin.x(), origin.y(), width(confidence), Badge::fixedHeight),
                 vuzavo::text(titleKey(confidence)), tint(confidence), symbol(confidence));
}

} // namespace vuzavo
