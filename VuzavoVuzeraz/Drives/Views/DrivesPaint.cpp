/*
 * Fits text to a width, paints it with or without a glow, and keeps finished widget pictures for
 * reuse. Single lines go through paint::fit, which may shrink or cut them, while glowing ones are
 * drawn through a callback so that the same drawing code can feed the shadow. Rolling numbers take
 * a separate path with stored glows, and PaintCache sits around a widget's whole painting. The
 * glow store is a function-local static shared by the callers of countingLine, so it belongs to
 * the painting thread alone.
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QLocale>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vuzavo::drivespaint {

QColor linkTint(DriveLink link) {
    switch (link) {
    case DriveLink::builtIn:
        return paint::colour(Theme::violet);
    case DriveLink::usb:
        return paint::colour(Theme::cyan);
    case DriveLink::thunderbolt:
        return paint::colour(Theme::amber);
    case DriveLink::sdCard:
        return paint::colour(Theme::mint);
    case DriveLink::diskImage:
        return paint::colour(Theme::blue);
    case DriveLink::network:
    case DriveLink::other:
        return paint::colour(Theme::magenta);
    }
    return paint::colour(Theme::magenta);
}

// Passes the length with the pointer, so the conversion does not rely on a terminating zero.
QString linkSymbol(DriveLink link) { return QString::fromUtf8(symbol(link).data(), qsizetype(symbol(link).size())); }

QString bytes(std::int64_t count) { return ByteFormat::string(count); }

// The fraction is not clamped: 0.996 already reads 100 and 1.2 reads 120. The digits follow the
// default locale.
QString percent(double fraction) {
    const long long whole = std::llround(fraction * 100);
    return QLocale().toString(whole) + QStringLiteral(" %");
}

QString freeOf(const DriveItem& drive) {
    return text(QStringLiteral("drives.freeOf"), {bytes(drive.free), bytes(drive.spaceTotal())});
}

namespace {
// DrivesReadout measures its captions with its own copies of these settings, so size, weight and
// spacing must change in both places or its captions sit off centre.
QFont captionFont() {
    QFont f = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    return f;
}
} // namespace

double captionHeight() { return paint::lineHeight(captionFont()); }

// The row keeps the unshrunk font's height, so a caption shrunk towards 0.6 stays centred in the
// same row. The box gets 2 extra units against clipping at the right edge; the returned width
// leaves them out.
double caption(QPainter& painter, QPointF at, const QString& key, const QColor& tint, double maxWidth) {
    const paint::FittedText fitted = paint::fit(paint::upper(text(key)), captionFont(), maxWidth, 0.6);
    painter.setFont(fitted.font);
    painter.setPen(tint);
    painter.drawText(QRectF(at.x(), at.y(), fitted.width + 2, captionHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                     fitted.text);
    return fitted.width;
}

// Vertical centring is added here, so callers pass only the horizontal alignment.
void line(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
          Qt::Alignment alignment, double minScale, Qt::TextElideMode elide) {
    const paint::FittedText fitted = paint::fit(text, font, rect.width(), minScale, elide);
    painter.setFont(fitted.font);
    painter.setPen(colour);
    painter.drawText(rect, int(alignment | Qt::AlignVCenter), fitted.text);
}

void paragraph(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment alignment) {
    painter.setFont(font);
    painter.setPen(colour);
    paint::drawWrapped(painter, rect, int(alignment | Qt::AlignTop), text);
}

void glowLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
              const QColor& glow, double radius, Qt::Alignment alignment, double minScale) {
    // The text must go to the painter handed to the callback, because the glow is made from what
    // is drawn there.
    paint::withShadow(painter, rect, glow, radius, {},
                      [&](QPainter& p) { line(p, rect, text, font, colour, alignment, minScale); });
}

namespace {

// The glow of one part of a rolling number (the characters that stay, leave or arrive), as
// withShadow lays it behind the line: blurred once per roll and kept, since a roll repaints every
// frame and blurring each frame's picture cost more than all the rest of its widget. Each frame
// lays the parts' glows where and as faded as their characters are.
struct Glow {
    QString key; // the part and the two texts
    QString font;
    QRgb colour = 0, tint = 0;
    double radius = 0, ratio = 0;
    QSizeF size;
    QPointF fraction; // the line's place within its pixel
    int alignment = 0;
    QImage picture;
    QPoint area; // where the picture lies, from the line's aligned rect
};

// Looks for a stored glow that matches in every input affecting its pixels, and otherwise draws
// and blurs one. The roll's progress is deliberately no part of the match, since it changes each
// frame. The returned reference holds only until the next call, which may reorder, erase or grow
// the vector, so a caller draws with it before asking for another part.
const Glow& glowOf(const QRectF& rect, const CountingText& text, CountingText::Part part, const QFont& font,
                   const QColor& colour, const QColor& tint, double radius, Qt::Alignment alignment, double ratio) {
    static std::vector<Glow> kept; // the parts of the last few rolls, newest last
    // The separator keeps different pairs apart: "1" then "23" and "12" then "3" would otherwise
    // join to the same key.
    const QString key = QString::number(int(part)) + QChar(0x1f) + text.previous() + QChar(0x1f) + text.text();
    const QPointF fraction(rect.left() - std::floor(rect.left()), rect.top() - std::floor(rect.top()));
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->key == key && it->font == font.key() && it->colour == colour.rgba() && it->tint == tint.rgba() &&
            it->radius == radius && it->ratio == ratio && it->size == rect.size() && it->fraction == fraction &&
            it->alignment == int(alignment)) {
            // Moves the match to the back, which leaves the entry unused for longest at the front,
            // where the eviction below takes it.
            std::rotate(it, it + 1, kept.end());
            return kept.back();
        }
    }
    // Nine entries hold three rolls of three parts each. The result view rolls two numbers at once
    // and needs six; fewer places than that would blur again on every frame.
    if (kept.size() >= 9) kept.erase(kept.begin());
    const QRect area = rect.toAlignedRect();
    // The layer is sized in device pixels: an area of 100 by 40 at ratio 2 gives 200 by 80. New
    // QImage memory is uninitialised, hence the transparent fill.
    QImage layer(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the layer is read for blurring.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Shifts the line's own coordinates so that the area's top left falls on the layer's
        // origin.
        p.translate(-area.topLeft());
        p.setFont(font);
        p.setPen(colour);
        text.paintPart(p, rect, int(alignment), part);
    }
    // The blur spreads beyond the layer by this margin, so the picture starts that much further up
    // and left.
    const int m = paint::margin(radius);
    kept.push_back({key, font.key(), colour.rgba(), tint.rgba(), radius, ratio, rect.size(), fraction, int(alignment),
                    paint::blurredShadow(layer, tint, radius), area.topLeft() - QPoint(m, m)});
    return kept.back();
}

} // namespace

// Chooses among three ways to paint. A rolling, uncut line with a glow gets the stored part glows
// and then its characters; any other glowing line is shadowed as a whole; without a glow the text
// is drawn directly. The lambda does its own fitting because it may run on another painter.
void countingLine(QPainter& painter, const QRectF& rect, const CountingText& text, const QFont& font,
                  const QColor& colour, const QColor& glow, double radius, Qt::Alignment alignment, double minScale) {
    auto draw = [&](QPainter& p) {
        const paint::FittedText fitted = paint::fit(text.text(), font, rect.width(), minScale);
        p.setFont(fitted.font);
        p.setPen(colour);
        // Equal text means the line was at most shrunk, and a shrunk line can still roll.
        if (fitted.text == text.text()) {
            text.paint(p, rect, int(alignment));
        } else {
            // Cut short: no single characters to roll.
            p.drawText(rect, int(alignment | Qt::AlignVCenter), fitted.text);
        }
    };
    const bool glows = glow.isValid() && glow.alpha() > 0 && radius > 0;
    const paint::FittedText fitted = paint::fit(text.text(), font, rect.width(), minScale);
    if (glows && text.isRolling() && fitted.text == text.text()) {
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const double t = text.progress();
        const double opacity = painter.opacity();
        // The lift is measured with the fitted font set on the painter; save and restore give the
        // caller's font back.
        painter.save();
        painter.setFont(fitted.font);
        const double lift = CountingText::lift(painter);
        painter.restore();
        using Part = CountingText::Part;
        // With t at 0.25 and a lift of 8, the leaving glow has opacity 0.75 and sits 2 higher,
        // while the arriving one has 0.25 and sits 6 lower. At t = 1 the arriving glow is in place
        // and the leaving one is gone.
        const struct {
            Part part;
            double opacity, offset;
        } parts[] = {{Part::staying, 1, 0}, {Part::leaving, 1 - t, -t * lift}, {Part::arriving, t, (1 - t) * lift}};
        for (const auto& shown : parts) {
            // At either end of the roll one part is invisible; skipping it saves making a blurred
            // picture for nothing.
            if (!(shown.opacity > 0)) continue;
            const Glow& part = glowOf(rect, text, shown.part, fitted.font, colour, glow, radius, alignment, ratio);
            // Multiplies with the caller's opacity, so a faded painter fades the glows as well; it
            // is put back before the characters are drawn.
            painter.setOpacity(opacity * shown.opacity);
            painter.drawImage(QPointF(part.area) + QPointF(0, shown.offset), part.picture);
        }
        painter.setOpacity(opacity);
        // The characters are cut at the line's box, as withShadow's picture cuts them.
        painter.save();
        painter.setClipRect(rect.toAlignedRect(), Qt::IntersectClip);
        draw(painter);
        painter.restore();
    } else if (glows) {
        paint::withShadow(painter, rect, glow, radius, {}, draw);
    } else {
        draw(painter);
    }
}

// The default glow is an invalid colour, so callers that pass none take the direct path.
void symbol(QPainter& painter, QPointF centre, double size, const QString& name, const QBrush& brush,
            const QColor& glow, double radius) {
    const double box = paint::symbolBox(size);
    const QRectF rect(centre.x() - box / 2, centre.y() - box / 2, box, box);
    if (glow.isValid() && glow.alpha() > 0 && radius > 0) {
        paint::withShadow(painter, rect, glow, radius, {},
                          [&](QPainter& p) { drawSymbol(p, rect, name, brush, SymbolWeight::bold); });
    } else {
        drawSymbol(painter, rect, name, brush, SymbolWeight::bold);
    }
}

QBrush spectrum(const QRectF& rect, double opacity) {
    return QBrush(paint::gradient(Theme::spectrumDiagonal(), rect, opacity));
}

// Repaints when the picture was invalidated or when its pixel size or ratio differs, as after a
// move to a screen with another scale. The callback must not call invalidate(), because the flag
// is cleared after it returns.
void PaintCache::paint(QWidget& widget, const std::function<void(QPainter&)>& paint) {
    const double ratio = widget.devicePixelRatioF();
    const QSize pixels = widget.size() * ratio;
    if (dirty_ || image_.size() != pixels || image_.devicePixelRatio() != ratio) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        // Clears to transparent so that whatever lies behind the widget shows through the
        // unpainted parts.
        image_.fill(Qt::transparent);
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        cuts_.paint([&] { paint(p); });
        dirty_ = false;
    }
    // Runs on each call, also when the picture is only copied and the text code that would report
    // cuts is not run.
    cuts_.replay();
    QPainter(&widget).drawImage(QPointF(0, 0), image_);
}

} // namespace vuzavo::drivespaint
