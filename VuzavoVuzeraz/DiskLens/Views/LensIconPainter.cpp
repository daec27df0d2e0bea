#include "VuzavoVuzeraz/DiskLens/Views/LensIconPainter.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/ThemeIcons.h"

#include <QPainter>

#include <array>
#include <string_view>

namespace vuzavo {

namespace {

struct Fallback {
    std::string_view icon;
    const char* symbol;
};
// By the specific name first, then by the family's.
constexpr std::array<Fallback, 7> fallbacks{{
    {"user-home", "house.fill"},
    {"drive-harddisk", "internaldrive.fill"},
    {"drive-removable-media", "externaldrive.fill"},
    {"package-x-generic", "shippingbox.fill"},
    {"inode-symlink", "link"},
    {"folder", "folder.fill"},
    {"inode-directory", "folder.fill"},
}};

} // namespace

const char* LensIconPainter::fallbackSymbol(const LensIcon& icon) {
    for (std::string_view name : {std::string_view(icon.name), std::string_view(icon.generic)}) {
        for (const Fallback& fallback : fallbacks) {
            if (fallback.icon == name) return fallback.symbol;
        }
    }
    return "doc.fill";
}

void LensIconPainter::paint(QPainter& painter, const LensIcon& icon, const QRectF& rect) {
    // Kept per name and size: the list repaints often, and a name the theme lacks costs a walk
    // through every folder of it.
    if (ThemeIcons::paint(painter, {QString::fromStdString(icon.name), QString::fromStdString(icon.generic)}, rect))
        return;
    const QString symbol = QString::fromLatin1(fallbackSymbol(icon));
    const bool folder = symbol == QLatin1String("folder.fill");
    const double inset = rect.width() * 0.1;
    drawSymbol(painter, rect.adjusted(inset, inset, -inset, -inset), symbol,
               folder ? paint::colour(Theme::cyan, 0.8) : paint::white(0.55));
}

} // namespace vuzavo
