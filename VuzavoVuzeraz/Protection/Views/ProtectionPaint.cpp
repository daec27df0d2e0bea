/*
 * Turns the protection screen's levels, categories and browsers into colours, symbol names and
 * small painted pieces that its lists put together. The lookups are pure functions of an enum
 * value. The drawing functions take a painter and a rectangle and work out their layout from that
 * rectangle alone. State lasts between calls in one place, the icon cache behind browserIcon. Text
 * goes through one helper that fits the string first and hands back its width, so a caller can
 * place the next piece after it.
 */
#include "VuzavoVuzeraz/Protection/Views/ProtectionPaint.h"

#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/IconFiles.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>

#include <array>
#include <map>

namespace vuzavo::ProtectionPaint {

using namespace daziru::privacy;

// Clean and trusted share mint by leaving the switch. There is no default case, so a compiler that
// checks switches can point out a level added later.
QColor levelColour(ProtectionText::Level level) {
    switch (level) {
    case ProtectionText::Level::note:
        return paint::colour(Theme::blue);
    case ProtectionText::Level::suspicious:
        return paint::colour(Theme::amber);
    case ProtectionText::Level::malicious:
        return paint::colour(Theme::magenta);
    case ProtectionText::Level::clean:
    case ProtectionText::Level::trusted:
        break;
    }
    return paint::colour(Theme::mint);
}

QString levelSymbol(ProtectionText::Level level) {
    // The level's number is the index, so the five names must stay in the order in which Level
    // declares its values. A new level needs its own entry here, or the lookup reads past the end.
    constexpr std::array<const char*, 5> symbols = {"checkmark", "info", "exclamationmark",
                                                    "exclamationmark.triangle.fill", "checkmark.shield.fill"};
    return QString::fromLatin1(symbols[static_cast<std::size_t>(level)]);
}

QString categorySymbol(PrivacyCategory category) {
    // Indexed by the enum's number like the level symbols: eight entries, in the declared order of
    // PrivacyCategory.
    constexpr std::array<const char*, 8> symbols = {
        "clock.arrow.circlepath", "arrow.down.circle.fill", "circle.hexagongrid.fill", "square.stack.3d.up.fill",
        "externaldrive.fill",     "character.cursor.ibeam", "macwindow.on.rectangle",  "star.square.fill",
    };
    return QString::fromLatin1(symbols[static_cast<std::size_t>(category)]);
}

QString traceSymbol(TraceCategory category) {
    constexpr std::array<const char*, 4> symbols = {"clock.fill", "photo.stack.fill", "folder.fill", "terminal.fill"};
    return QString::fromLatin1(symbols[static_cast<std::size_t>(category)]);
}

namespace {

// Loaded icons by theme name or file, kept for the process (a handful of browsers).
QIcon loadIcon(const QString& name) {
    // Failed lookups are kept too, as null icons, so a name that gave nothing is not tried again
    // while the process runs. The map has no lock, so calls must stay on the thread that paints.
    static std::map<QString, QIcon> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    // A name that is not an absolute path is looked up in the icon theme. A path must first pass
    // iconFileUsable; if it does not, the result is a null icon and the caller draws its
    // placeholder.
    QIcon icon = !QFileInfo(name).isAbsolute()                           ? QIcon::fromTheme(name)
                 : iconFileUsable(QFile::encodeName(name).toStdString()) ? QIcon(name)
                                                                         : QIcon();
    cache.emplace(name, icon);
    return icon;
}

} // namespace

void browserIcon(QPainter& painter, ProtectionModel& model, Browser browser, const QRectF& square) {
    if (auto name = model.icons().icon(browser)) {
        QIcon icon = loadIcon(QString::fromStdString(*name));
        if (!icon.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The icon needs a whole-pixel rectangle, so the square grows outwards to the grid:
            // one 24 high that starts at 20.5 covers 20 to 45, 25 pixels.
            icon.paint(&painter, square.toAlignedRect());
            painter.restore();
            return;
        }
    }
    // Reached when the model has no icon name or the named icon is null. All sizes scale with the
    // square: for 30 the tile is 25.8 wide with a corner radius of 7.8, and the globe is 15.
    double size = square.width();
    QRectF inner(0, 0, size * 0.86, size * 0.86);
    inner.moveCenter(square.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::gradient(Theme::spectrumDiagonal(), inner, 0.22));
    painter.drawPath(paint::roundedRect(inner, size * 0.26));
    paint::strokeInside(painter, inner, size * 0.26, paint::gradient(Theme::spectrumDiagonal(), inner, 0.7), 1);
    QRectF glyph(0, 0, size * 0.5, size * 0.5);
    glyph.moveCenter(square.center());
    drawSymbol(painter, glyph, QStringLiteral("globe"), paint::white(0.9), SymbolWeight::semibold);
    painter.restore();
}

double text(QPainter& painter, const QRectF& rect, const QString& value, const QFont& font, const QColor& colour,
            Qt::Alignment alignment, double minScale, Qt::TextElideMode elide) {
    // Fitting comes first because it decides the font size and the elided string; the returned
    // width is that of the fitted text, not of the rectangle.
    paint::FittedText fitted = paint::fit(value, font, rect.width(), minScale, elide);
    painter.save();
    painter.setFont(fitted.font);
    painter.setPen(colour);
    painter.drawText(rect, int(alignment | Qt::AlignVCenter), fitted.text);
    painter.restore();
    return fitted.width;
}

void card(QPainter& painter, const QRectF& rect, const QColor& border, bool highlighted) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The glass goes down before the border, since both cover the edge and the border would
    // otherwise be painted over. Both use the radius 15, so the outline follows the corner.
    cardGlass(painter, rect, 15, highlighted);
    paint::strokeInside(painter, rect, 15, border, 1);
    painter.restore();
}

void accessBanner(QPainter& painter, const QRectF& rect, bool hovered) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::colour(Theme::magenta, hovered ? 0.12 : 0.08));
    painter.drawPath(paint::roundedRect(rect, 14));
    paint::strokeInside(painter, rect, 14, paint::colour(Theme::magenta, 0.5), 1);
    drawSymbol(painter, QRectF(rect.left() + 14, rect.center().y() - 9, 18, 18), QStringLiteral("lock.shield.fill"),
               paint::colour(Theme::magenta), SymbolWeight::semibold);
    // The message starts at 42 (14 margin, 18 symbol, 10 gap) and its width less 160 ends it where
    // the button text begins: in a banner 600 wide it runs from 42 to 482 and the button from 482
    // to 586. Change the 160 and the 118 together.
    text(painter, QRectF(rect.left() + 42, rect.top(), rect.width() - 160, rect.height()),
         vuzavo::text(QStringLiteral("fda.message")), paint::font(12, QFont::Medium), paint::white(0.9), Qt::AlignLeft,
         0.8);
    text(painter, QRectF(rect.right() - 118, rect.top(), 104, rect.height()),
         vuzavo::text(QStringLiteral("fda.button")), paint::font(12, QFont::DemiBold), paint::colour(Theme::magenta),
         Qt::AlignRight);
}

QString bytes(std::int64_t count) { return ByteFormat::string(count); }

} // namespace vuzavo::ProtectionPaint
