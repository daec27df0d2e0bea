/*
 * Keeps a category card's numbers, fonts and title lookup in one place, so the pieces of code that
 * lay it out and draw it work from the same values. Everything here is inline, so several source
 * files can include it without clashing definitions. The fonts are functions and not constants, so
 * none is built during static initialisation.
 */
#pragma once

// The measures and fonts of a category card, shared by its state, painting and event files.

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QFont>
#include <QString>

#include <string>

namespace vuzavo::cardstyle {

inline constexpr double spacing = 9;
inline constexpr double leading = 10;
inline constexpr double bottomInset = 5;
inline constexpr double markSize = 20;
inline constexpr double iconSize = 28;
inline constexpr double detailsWidth = 24;
inline constexpr double detailsHeight = 30;
inline constexpr double minimumSpacer = 6;
inline constexpr double dissolveDistance = 46;
inline constexpr double dissolveScale = 0.86;
inline constexpr double dissolveBlur = 9;

inline QFont titleFont() { return paint::font(12.5, QFont::DemiBold); }
inline QFont pathFont() { return paint::font(9.5, QFont::Normal, paint::Design::monospaced); }
inline QFont bytesFont() { return paint::font(12.5, QFont::Medium, paint::Design::monospaced); }
inline QFont selectedFont() { return paint::font(9.5, QFont::Medium, paint::Design::monospaced); }

inline double trailingInset(bool settled) { return settled ? 7 : 11; }

// The id becomes the tail of the text key: an id of "logs" looks up "category.logs".
inline QString categoryTitle(const std::string& id) {
    return vuzavo::text(QStringLiteral("category.") + QString::fromStdString(id));
}

} // namespace vuzavo::cardstyle
