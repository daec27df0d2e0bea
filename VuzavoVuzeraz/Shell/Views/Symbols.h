#pragma once

#include <QBrush>
#include <QImage>
#include <QRectF>
#include <QString>

#include <span>

class QPainter;

// The application's symbols: every symbol name the screens use maps, in one table, to an icon of
// the bundled open icon set (Tabler Icons, MIT licence, in the resources beside the artwork).
// Symbols are drawn from their SVG and tinted by the caller.
namespace vuzavo {

struct SymbolEntry {
    const char* name; // the name the screens use, "trash.fill"
    const char* file; // the icon under the resource folder, "filled/trash.svg"
};

enum class SymbolWeight { regular, medium, semibold, bold, heavy };

std::span<const SymbolEntry> symbolTable();

// The resource path of the symbol's icon, or an empty text for an unknown name.
QString symbolResource(const QString& name);

// The symbol as an alpha mask of size pixels (device pixels; the image carries dpr). An unknown
// name gives a null image and one log line per name.
QImage symbolMask(const QString& name, QSizeF size, SymbolWeight weight, double dpr);

// Draws the symbol into rect, filled with brush (a colour or a gradient in painter coordinates).
// An unknown name draws nothing.
void drawSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& brush,
                SymbolWeight weight = SymbolWeight::regular);

// The weight of a symbol beside text of that font weight (QFont::Weight value).
SymbolWeight symbolWeight(int fontWeight);

} // namespace vuzavo
