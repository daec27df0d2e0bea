/*
 * Turns a symbol name into a tinted picture by way of two caches. A name is looked up in the table
 * for its SVG resource, whose text is patched with the weight's stroke width and parsed into a
 * renderer kept per name and weight. From that renderer symbolMask rasterises an alpha mask, kept
 * per name, pixel size, weight and pixel ratio, and drawSymbol recolours a copy of the mask with
 * the caller's brush before drawing it. Failures travel the same path as a null renderer, then a
 * null image, then nothing drawn.
 */
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/Views/SymbolMasks.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace vuzavo {

namespace {

// Symbol name -> icon. Filled forms where the name asks for one and the set has it.
constexpr std::array<SymbolEntry, 182> table{{
    {"app.dashed", "outline/square-dashed.svg"},
    {"app.fill", "filled/app-window.svg"},
    {"apple.logo", "filled/brand-apple.svg"},
    {"applescript.fill", "outline/script.svg"},
    {"archivebox.fill", "filled/archive.svg"},
    {"arrow.clockwise", "outline/rotate-clockwise.svg"},
    {"arrow.counterclockwise", "outline/rotate.svg"},
    {"arrow.down", "outline/arrow-down.svg"},
    {"arrow.down.circle.fill", "filled/circle-arrow-down.svg"},
    {"arrow.down.right", "outline/arrow-down-right.svg"},
    {"arrow.left.arrow.right", "outline/arrows-left-right.svg"},
    {"arrow.right", "outline/arrow-right.svg"},
    {"arrow.triangle.branch", "outline/git-branch.svg"},
    {"arrow.triangle.merge", "outline/arrow-merge.svg"},
    {"arrow.turn.up.right", "outline/corner-up-right.svg"},
    {"arrow.up", "outline/arrow-up.svg"},
    {"arrow.up.arrow.down", "outline/arrows-sort.svg"},
    {"arrow.up.circle.fill", "filled/circle-arrow-up.svg"},
    {"arrow.up.forward.app.fill", "filled/external-link.svg"},
    {"arrow.up.forward.square", "outline/external-link.svg"},
    {"arrow.up.right", "outline/arrow-up-right.svg"},
    {"arrow.up.right.square.fill", "outline/external-link.svg"},
    {"arrow.uturn.backward", "outline/arrow-back-up.svg"},
    {"battery.0percent", "filled/battery.svg"},
    {"battery.100percent", "filled/battery-4.svg"},
    {"battery.100percent.bolt", "outline/battery-charging.svg"},
    {"battery.25percent", "filled/battery-1.svg"},
    {"battery.50percent", "filled/battery-2.svg"},
    {"battery.75percent", "filled/battery-3.svg"},
    {"bird.fill", "filled/feather.svg"},
    {"bolt.fill", "filled/bolt.svg"},
    {"bolt.horizontal.fill", "filled/bolt.svg"},
    {"brain", "outline/brain.svg"},
    {"building.2.crop.circle.fill", "outline/building-community.svg"},
    {"building.2.fill", "outline/building.svg"},
    {"cable.connector", "outline/plug-connected.svg"},
    {"camera.fill", "filled/camera.svg"},
    {"character.cursor.ibeam", "outline/cursor-text.svg"},
    {"chart.pie.fill", "filled/chart-pie.svg"},
    {"checklist", "outline/checklist.svg"},
    {"checkmark", "outline/check.svg"},
    {"checkmark.circle.fill", "filled/circle-check.svg"},
    {"checkmark.seal.fill", "filled/rosette-discount-check.svg"},
    {"checkmark.shield.fill", "filled/shield-check.svg"},
    {"chevron.compact.down", "outline/chevron-down.svg"},
    {"chevron.down", "outline/chevron-down.svg"},
    {"chevron.left", "outline/chevron-left.svg"},
    {"chevron.left.forwardslash.chevron.right", "outline/code.svg"},
    {"chevron.right", "outline/chevron-right.svg"},
    {"chevron.up", "outline/chevron-up.svg"},
    {"circle.fill", "filled/circle.svg"},
    {"circle.hexagongrid.fill", "filled/cookie.svg"},
    {"clock", "outline/clock.svg"},
    {"clock.arrow.circlepath", "outline/history.svg"},
    {"clock.fill", "filled/clock.svg"},
    {"cpu", "outline/cpu.svg"},
    {"cpu.fill", "outline/cpu.svg"},
    {"cube.fill", "filled/box.svg"},
    {"doc.badge.ellipsis", "filled/file-dots.svg"},
    {"doc.badge.gearshape.fill", "outline/file-settings.svg"},
    {"doc.fill", "filled/file.svg"},
    {"doc.on.doc.fill", "filled/copy.svg"},
    {"doc.text.fill", "filled/file-text.svg"},
    {"doc.zipper", "outline/file-zip.svg"},
    {"dot.radiowaves.left.and.right", "outline/broadcast.svg"},
    {"eject.fill", "filled/player-eject.svg"},
    {"envelope.fill", "filled/mail.svg"},
    {"eraser.fill", "outline/eraser.svg"},
    {"exclamationmark", "outline/exclamation-mark.svg"},
    {"exclamationmark.circle", "outline/alert-circle.svg"},
    {"exclamationmark.circle.fill", "filled/alert-circle.svg"},
    {"exclamationmark.triangle.fill", "filled/alert-triangle.svg"},
    {"externaldrive.fill", "filled/server.svg"},
    {"externaldrive.fill.badge.checkmark", "outline/database-check.svg"},
    {"face.smiling.inverse", "filled/mood-smile.svg"},
    {"fan.fill", "outline/propeller.svg"},
    {"fan.slash", "outline/propeller-off.svg"},
    {"film.fill", "filled/movie.svg"},
    {"flame.fill", "filled/flame.svg"},
    {"flask.fill", "filled/flask.svg"},
    {"folder.fill", "filled/folder.svg"},
    {"forward.circle.fill", "filled/circle-chevrons-right.svg"},
    {"gauge.with.dots.needle.50percent", "filled/gauge.svg"},
    {"gauge.with.dots.needle.67percent", "filled/gauge.svg"},
    {"gearshape.2.fill", "filled/settings.svg"},
    {"gearshape.fill", "filled/settings.svg"},
    {"gift.fill", "filled/gift.svg"},
    {"globe", "outline/world.svg"},
    {"hammer.fill", "outline/hammer.svg"},
    {"hand.point.up.left.fill", "outline/hand-finger.svg"},
    {"hand.raised.fill", "outline/hand-stop.svg"},
    {"house.fill", "filled/home.svg"},
    {"icloud.fill", "filled/cloud.svg"},
    {"info", "outline/info-small.svg"},
    {"info.circle.fill", "filled/info-circle.svg"},
    {"internaldrive", "outline/server.svg"},
    {"internaldrive.fill", "filled/device-floppy.svg"},
    {"iphone.and.arrow.forward", "outline/device-mobile-share.svg"},
    {"iphone.gen3", "filled/device-mobile.svg"},
    {"iphone.slash", "outline/device-mobile-off.svg"},
    {"laptopcomputer", "outline/device-laptop.svg"},
    {"laser.burst", "filled/flare.svg"},
    {"leaf.fill", "filled/leaf.svg"},
    {"link", "outline/link.svg"},
    {"list.bullet", "outline/list.svg"},
    {"lock.fill", "filled/lock.svg"},
    {"lock.open.fill", "outline/lock-open.svg"},
    {"lock.shield.fill", "filled/shield-lock.svg"},
    {"macwindow", "outline/app-window.svg"},
    {"macwindow.on.rectangle", "outline/browser.svg"},
    {"magnifyingglass", "outline/search.svg"},
    {"mediastick", "outline/usb.svg"},
    {"memorychip.fill", "outline/memory.svg"},
    {"menubar.rectangle", "filled/layout-navbar.svg"},
    {"minus", "outline/minus.svg"},
    {"minus.circle", "outline/circle-minus.svg"},
    {"minus.circle.fill", "filled/circle-minus.svg"},
    {"mug.fill", "filled/mug.svg"},
    {"network", "outline/network.svg"},
    {"note.text", "outline/notes.svg"},
    {"opticaldiscdrive.fill", "filled/disc.svg"},
    {"paperclip", "outline/paperclip.svg"},
    {"pause.fill", "filled/player-pause.svg"},
    {"person.2.fill", "outline/users.svg"},
    {"person.crop.circle.badge.checkmark", "outline/user-check.svg"},
    {"person.crop.circle.badge.exclamationmark", "outline/user-exclamation.svg"},
    {"person.crop.circle.badge.questionmark.fill", "outline/user-question.svg"},
    {"person.crop.circle.fill", "outline/user-circle.svg"},
    {"person.fill.xmark", "outline/user-x.svg"},
    {"phone.connection.fill", "outline/phone-call.svg"},
    {"phone.fill", "filled/phone.svg"},
    {"photo.fill", "filled/photo.svg"},
    {"photo.on.rectangle.angled", "filled/library-photo.svg"},
    {"photo.stack.fill", "filled/photo.svg"},
    {"play.fill", "filled/player-play.svg"},
    {"power", "outline/power.svg"},
    {"puzzlepiece.extension.fill", "filled/puzzle.svg"},
    {"questionmark", "outline/question-mark.svg"},
    {"rectangle.split.2x1.fill", "filled/layout-columns.svg"},
    {"scalemass.fill", "outline/scale.svg"},
    {"scope", "outline/focus-2.svg"},
    {"sdcard.fill", "filled/device-sd-card.svg"},
    {"sensor.fill", "outline/cpu-2.svg"},
    {"shield.lefthalf.filled", "filled/shield-half.svg"},
    {"shield.slash", "outline/shield-off.svg"},
    {"shippingbox.and.arrow.backward.fill", "outline/package-export.svg"},
    {"shippingbox.fill", "filled/package.svg"},
    {"signature", "outline/signature.svg"},
    {"slider.horizontal.3", "outline/adjustments-horizontal.svg"},
    {"sparkles", "filled/sparkles.svg"},
    {"speaker.slash.fill", "outline/volume-off.svg"},
    {"speaker.wave.2.fill", "outline/volume.svg"},
    {"speedometer", "filled/gauge.svg"},
    {"square.3.layers.3d.top.filled", "filled/stack-3.svg"},
    {"square.grid.2x2.fill", "filled/layout-grid.svg"},
    {"square.grid.3x3.fill", "filled/layout-grid.svg"},
    {"square.stack.3d.down.right.fill", "filled/stack-2.svg"},
    {"square.stack.3d.up.fill", "filled/stack.svg"},
    {"star", "outline/star.svg"},
    {"star.fill", "filled/star.svg"},
    {"star.square.fill", "filled/star.svg"},
    {"stop.circle.fill", "filled/player-stop.svg"},
    {"stop.fill", "filled/player-stop.svg"},
    {"terminal.fill", "outline/terminal-2.svg"},
    {"textformat", "outline/typography.svg"},
    {"textformat.abc", "outline/abc.svg"},
    {"textformat.size.larger", "outline/text-size.svg"},
    {"thermometer.high", "filled/temperature-plus.svg"},
    {"thermometer.medium", "filled/temperature.svg"},
    {"tornado", "outline/tornado.svg"},
    {"trash", "outline/trash.svg"},
    {"trash.fill", "filled/trash.svg"},
    {"wand.and.stars", "outline/wand.svg"},
    {"waveform", "outline/wave-sine.svg"},
    {"waveform.path.ecg", "outline/heartbeat.svg"},
    {"wifi.slash", "outline/wifi-off.svg"},
    {"wrench.and.screwdriver.fill", "filled/tool.svg"},
    {"xmark", "outline/x.svg"},
    {"xmark.circle.fill", "filled/circle-x.svg"},
    {"xmark.octagon.fill", "filled/alert-octagon.svg"},
    {"xmark.seal", "outline/rosette-discount-check-off.svg"},
    {"xmark.shield", "outline/shield-x.svg"},
}};

// Outline icons are strokes of width 2 on a 24 grid; heavier weights thicken the stroke.
const char* strokeFor(SymbolWeight weight) {
    // The result is text because renderer splices it into the SVG source. Medium returns the width
    // the artwork already has, so that weight leaves the icon as it was drawn.
    switch (weight) {
    case SymbolWeight::regular:
        return "1.8";
    case SymbolWeight::medium:
        return "2";
    case SymbolWeight::semibold:
        return "2.25";
    case SymbolWeight::bold:
        return "2.5";
    case SymbolWeight::heavy:
        return "2.9";
    }
    return "2";
}

// Logs a name the first time it comes up. The renderer cache is keyed by name and weight, so one
// unknown name can arrive here once for each weight it is asked in; the set of names brings that
// down to a single line.
bool reportUnknown(const QString& name) {
    static QSet<QString> reported;
    if (!reported.contains(name)) {
        reported.insert(name);
        daziru::platform::logLine("ui", ("unknown symbol " + name).toStdString());
    }
    return false;
}

// Finds or builds the renderer for a name and weight, returning null if no usable artwork came of
// it. The pointer is only lent: the cache owns the renderer and nothing here erases entries, so
// callers may hold it but must not delete it.
QSvgRenderer* renderer(const QString& name, SymbolWeight weight) {
    // Main thread only, kept for the process; an unknown name is remembered as null.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> cache;
    // The weight belongs in the key because it is baked into the parsed SVG: "star" in bold is
    // kept as "star|3", apart from "star|0" for regular.
    const QString key = name + QLatin1Char('|') + QString::number(int(weight));
    // A stored null counts as found, so a failed symbol is not looked up, opened or parsed again
    // at later paints.
    if (auto found = cache.find(key); found != cache.end()) {
        return found->second.get();
    }
    const QString path = symbolResource(name);
    std::unique_ptr<QSvgRenderer> result;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray svg = file.readAll();
            // The stroke has to change in the text, before parsing. Only this exact attribute is
            // matched: for bold, stroke-width="2" becomes stroke-width="2.5", while artwork
            // without it looks the same in every weight.
            svg.replace("stroke-width=\"2\"", QByteArray("stroke-width=\"") + strokeFor(weight) + "\"");
            // The set colours with currentColor; any opaque colour will do, the caller tints.
            svg.replace("currentColor", "#000000");
            auto r = std::make_unique<QSvgRenderer>(svg);
            if (r->isValid()) {
                result = std::move(r);
            } else {
                daziru::platform::logLine("ui", ("symbol artwork unreadable: " + path).toStdString());
            }
        }
    } else {
        reportUnknown(name);
    }
    // The null is stored as well. Map nodes do not move when others are added, and the renderer
    // lives on the heap, so pointers returned earlier stay valid.
    return cache.emplace(key, std::move(result)).first->second.get();
}

} // namespace

std::span<const SymbolEntry> symbolTable() { return table; }

// Scans the table from the top and takes the first exact, case-sensitive match: "trash.fill" gives
// ":/vuzavo/icons/filled/trash.svg". The scan costs little in painting, as renderer asks only when
// its cache has no entry.
QString symbolResource(const QString& name) {
    for (const SymbolEntry& entry : table) {
        if (name == QLatin1String(entry.name)) {
            return QStringLiteral(":/vuzavo/icons/") + QLatin1String(entry.file);
        }
    }
    return {};
}

namespace {

// Symbols are drawn again at the same few sizes whenever what lies beneath them repaints;
// rendering the SVG each time costs far more than keeping the masks.
using MaskKey = std::tuple<QString, int, int, int, double>;

std::map<MaskKey, QImage>& masks() {
    thread_local std::map<MaskKey, QImage> kept;
    return kept;
}

} // namespace

// Images already handed out survive, as QImage shares its pixels by reference count. The parsed
// renderers are kept too, so the next request only has to rasterise.
void releaseSymbolMasks() { masks().clear(); }

// Returns a mask from the cache or renders it. The cached copy and the returned one share pixels
// until one of them is written to, so a caller may paint on its result without spoiling the cache.
QImage symbolMask(const QString& name, QSizeF size, SymbolWeight weight, double dpr) {
    QSvgRenderer* r = renderer(name, weight);
    // Stopping here keeps unknown names and sizes with a zero or negative side out of the mask
    // cache.
    if (!r || size.isEmpty()) {
        return {};
    }
    // Rounding up keeps the symbol from losing a fraction of a pixel: 10.5 points at a ratio of
    // 1.5 make 15.75, hence 16 pixels.
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    std::map<MaskKey, QImage>& kept = masks();
    // Both pixel size and ratio are needed: 20 points at ratio 1 and 10 points at ratio 2 give 20
    // pixels alike, but the image carries its ratio and would be drawn at the wrong size if
    // shared.
    const MaskKey key{name, pixels.width(), pixels.height(), int(weight), dpr};
    if (auto found = kept.find(key); found != kept.end()) {
        return found->second;
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The ratio is not set on the image yet, so this rectangle is in device pixels. Setting it
        // earlier would make the painter scale by it a second time.
        r->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    image.setDevicePixelRatio(dpr);
    // Emptying the map before the insert holds it to 512 masks, however many sizes are asked for.
    // Masks still in use are simply rendered again on their next request.
    if (kept.size() >= 512) {
        kept.clear();
    }
    kept.emplace(key, image);
    return image;
}

// Asks for the mask at the target's pixel ratio, replaces its colour with the brush and draws the
// result at the rectangle's corner. The tint is redone on each call, so the cached mask serves any
// brush.
void drawSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& brush, SymbolWeight weight) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image = symbolMask(name, rect.size(), weight, dpr);
    if (image.isNull()) {
        return;
    }
    {
        QPainter p(&image);
        // SourceIn keeps the brush in proportion to the alpha already in the image, so the
        // artwork's black vanishes and its shape stays. A pixel with half alpha ends up with the
        // brush at half strength.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The brush is in painter coordinates; move it into the image's.
        p.translate(-rect.topLeft());
        // For a rectangle at (100, 40) the shift puts that point at the image's origin, so a
        // gradient keeps the place it has in the painter's coordinates.
        p.fillRect(rect, brush);
    }
    painter.drawImage(rect.topLeft(), image);
}

// Maps by threshold, so in-between weights fall to the step below: one between Medium and DemiBold
// gives medium.
SymbolWeight symbolWeight(int fontWeight) {
    // The tests must run from heaviest to lightest. QFont::Black passes all four, and testing
    // Medium first would turn it into medium.
    if (fontWeight >= QFont::ExtraBold) {
        return SymbolWeight::heavy;
    }
    if (fontWeight >= QFont::Bold) {
        return SymbolWeight::bold;
    }
    if (fontWeight >= QFont::DemiBold) {
        return SymbolWeight::semibold;
    }
    if (fontWeight >= QFont::Medium) {
        return SymbolWeight::medium;
    }
    return SymbolWeight::regular;
}

} // namespace vuzavo
