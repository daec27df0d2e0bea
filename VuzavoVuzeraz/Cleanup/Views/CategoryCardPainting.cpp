// A category card's painting: the glass, mark, icon, texts, size bar and the dissolve.
#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCardStyle.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace cardstyle;

namespace {

// The blur of a dissolving card: scaled down and up again, which is cheap and reads as a blur
// at these radii.
QImage blurred(const QImage& image, double radius) {
    // So small a radius would barely change the picture, so both scalings are saved.
    if (radius < 0.5) {
        return image;
    }
    // A radius of 4 gives a factor of 3: an image 300 pixels wide goes down to 100 and back to
    // 300. The lower limit of 1 keeps a tiny image from being scaled to nothing.
    const double factor = 1 + radius / 2;
    const QSize small(std::max(1, int(image.width() / factor)), std::max(1, int(image.height() / factor)));
    QImage out = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The sizes above are in device pixels; the ratio makes the result draw at the card's logical
    // size.
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

} // namespace

// The image is kept for one pixel ratio and drawn again when the card meets another or when
// setCategory() has cleared it. The reference points at the member, so a later call may change
// what it shows.
const QImage& CategoryCard::iconImage(double dpr) {
    if (!icon_.isNull() && iconFor_ == dpr) {
        return icon_;
    }
    // The icon with its violet glow, drawn once: it only changes with the category.
    const int m = paint::margin(6);
    // The margin on all four sides gives the glow room to run out; paintCard() subtracts the same
    // margin when it places the image.
    const QSizeF size(iconSize + 2 * m, iconSize + 2 * m);
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(m, m, iconSize, iconSize);
    paint::withShadow(p, QRectF(QPointF(0, 0), size), paint::colour(Theme::violet, 0.55), 6, {}, [&](QPainter& q) {
        QPainterPath disc;
        disc.addEllipse(circle);
        q.fillPath(disc, paint::gradient(Theme::spectrumDiagonal(), circle, 0.9));
        // A dark veil over the gradient makes the white symbol stand out.
        q.fillPath(disc, paint::colour(Theme::night, 0.35));
        const double box = paint::symbolBox(12.5);
        drawSymbol(q, QRectF(circle.center().x() - box / 2, circle.center().y() - box / 2, box, box),
                   QString::fromStdString(facts_.symbol), Qt::white, SymbolWeight::semibold);
    });
    p.end();
    icon_ = image;
    iconFor_ = dpr;
    return icon_;
}

void CategoryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double dissolve = std::clamp(dissolve_->value(), 0.0, 1.0);
    // Small tolerances stand in for exact 0 and 1, so an animation value close to its end already
    // takes the cheap path: the ordinary drawing here, or none at all further down.
    if (dissolve <= 0.001) {
        if (!paintSettled(p)) {
            p.setOpacity(presence_);
            paintCard(p);
        }
        if (hasFocus()) paint::focusRing(p, rect(), cornerRadius, 1);
        return;
    }
    if (dissolve >= 0.999) {
        return;
    }
    // Dissolving: the card shrinks towards its leading edge, blurs and fades out (the list moves
    // it to the left).
    const double dpr = devicePixelRatioF();
    QImage layer((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        // The card goes into its own layer at full opacity, because the blur needs a finished
        // image and overlapping translucent parts should fade as one. Presence is applied once,
        // when the layer is drawn.
        paintCard(q);
    }
    const QImage soft = blurred(layer, dissolveBlur * dissolve);
    // Runs evenly from 1 down to dissolveScale; halfway through the dissolve it lies midway
    // between the two.
    const double scale = 1 - (1 - dissolveScale) * dissolve;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(presence_ * (1 - dissolve));
    // Moving the origin to half the height before scaling, and back after it, fixes the middle of
    // the left edge, so the card shrinks towards that point.
    p.translate(0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(0, -height() / 2.0);
    p.drawImage(QPointF(0, 0), soft);
}

// Draws the card from a stored picture and renews that only when something in it has changed.
// Returns false without drawing when a moving part would make the picture stale at once; the
// caller then paints directly.
bool CategoryCard::paintSettled(QPainter& p) {
    const Look l = look();
    // The sheen follows the pointer and the glint runs across the bar: drawn as they move.
    if ((l.sheen && HoloSheen{pointer_, cornerRadius}.isShowing()) || glint_->state() == QAbstractAnimation::Running) {
        return false;
    }
    const double ratio = devicePixelRatioF();
    // The key for the stored picture. A further input that alters the drawing has to be added here
    // too, or the old picture stays on screen. Byte values are rounded, so the last fractions of a
    // spring's movement do not force a new picture.
    Drawn now{l,
              size(),
              ratio,
              {presence_, running_->value(), dimmed_->value(), mark_->value(), fill_->value(),
               std::round(shownBytes_->value()), std::round(shownSelected_->value()), glintFade_->value()},
              title(),
              facts_.displayPath};
    // The null test covers the first paint, when there is nothing to copy yet.
    if (!(now == drawn_) || picture_.isNull()) {
        picture_ = QPixmap((QSizeF(size()) * ratio).toSize());
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter q(&picture_);
        // Presence is drawn into the picture, which is why it belongs to the key and the copy
        // below is made at full opacity.
        q.setOpacity(presence_);
        paintCard(q);
        drawn_ = now;
    }
    p.drawPixmap(0, 0, picture_);
    return true;
}

void CategoryCard::paintCard(QPainter& p) {
    const Look l = look();
    const Geometry g = parts();
    const QRectF r = rect();
    const double running = running_->value();
    const double dimmed = dimmed_->value();
    // Takes over the opacity the caller has set, which is how presence comes in: a presence of 0.5
    // on a locked card gives 0.5 * 0.78 = 0.39. setOpacity() replaces the value instead of
    // multiplying it, so each part below starts again from base.
    const double base = p.opacity() * l.cardOpacity;
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(base);

    cardGlass(p, r, cornerRadius, l.highlighted);

    // The content row, faded while nothing of the category is selected.
    const double content = base * (1 - 0.5 * dimmed);
    p.setOpacity(content * l.markOpacity);
    // The spring can swing past its goal, so a value below 0 is cut off.
    SelectionMark::paintMark(p, g.mark, l.selection, l.markEnabled, std::max(0.0, mark_->value()));

    p.setOpacity(content);
    // The target may be the widget, the stored picture or the dissolve layer; asking the device
    // gives the icon the sharpness that target needs.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int m = paint::margin(6);
    p.drawImage(g.icon.topLeft() - QPointF(m, m), iconImage(dpr));

    // Title (with the small lock of a partly unreadable category) over the display path.
    const QFont tf = titleFont();
    const QFont pf = pathFont();
    const double titleHeight = paint::lineHeight(tf);
    const double pathHeight = paint::lineHeight(pf);
    // Title, a gap of 1.5 and path are centred as one block. With line heights of 16 and 12 the
    // block is 29.5 high and starts 14.75 above the centre.
    const double top = g.text.center().y() - (titleHeight + 1.5 + pathHeight) / 2;
    const double lockBox = paint::symbolBox(8.5);
    // The small lock and its gap of 5 are set aside before the title is fitted, so a long title
    // cannot push the lock out of the text box.
    const double titleRoom = std::max(0.0, g.text.width() - (facts_.partiallyDenied ? 5 + lockBox : 0));
    const paint::FittedText titleText = paint::fit(title(), tf, titleRoom, 0.8);
    p.setFont(titleText.font);
    p.setPen(paint::white(0.94));
    p.drawText(QRectF(g.text.left(), top, titleText.width + 1, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               titleText.text);
    if (facts_.partiallyDenied) {
        drawSymbol(p,
                   QRectF(g.text.left() + titleText.width + 5, top + titleHeight / 2 - lockBox / 2, lockBox, lockBox),
                   QStringLiteral("lock.fill"), paint::colour(Theme::magenta, 0.9), SymbolWeight::bold);
    }
    // The path is small: it keeps at least 4.5:1 against the card, dimmed or not.
    p.setFont(pf);
    p.setOpacity(base * (1 - 0.12 * dimmed));
    p.setPen(paint::white(0.6));
    // Cutting in the middle keeps both the start of the path and its last folder readable.
    p.drawText(
        QRectF(g.text.left(), top + titleHeight + 1.5, g.text.width(), pathHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(pf).elidedText(QString::fromStdString(facts_.displayPath), Qt::ElideMiddle, g.text.width()));

    // Size, or the lock of a category that needs full disk access.
    if (facts_.locked) {
        const double box = paint::symbolBox(12);
        const QRectF lock(g.size.right() - box, g.size.center().y() - box / 2, box, box);
        paint::withShadow(p, lock.adjusted(-2, -2, 2, 2), paint::colour(Theme::magenta, 0.6), 5, {}, [&](QPainter& q) {
            drawSymbol(q, lock, QStringLiteral("lock.fill"), paint::colour(Theme::magenta, 0.95), SymbolWeight::bold);
        });
    } else {
        const QFont bf = bytesFont();
        const QFont sf = selectedFont();
        const double bytesHeight = paint::lineHeight(bf);
        // The second line counts towards the height only when it is shown, so a single line sits
        // in the middle.
        const double selectedHeight = l.selectedLine ? 1 + paint::lineHeight(sf) : 0;
        const double y = g.size.center().y() - (bytesHeight + selectedHeight) / 2;
        QColor bytesColour = paint::white(0.92);
        const QColor cyan = paint::colour(Theme::cyan);
        // Each channel moves in a straight line from white to cyan as the category starts running,
        // and the opacity goes from 0.92 to 1: halfway it is 0.96.
        bytesColour = QColor::fromRgbF(float(bytesColour.redF() + (cyan.redF() - bytesColour.redF()) * running),
                                       float(bytesColour.greenF() + (cyan.greenF() - bytesColour.greenF()) * running),
                                       float(bytesColour.blueF() + (cyan.blueF() - bytesColour.blueF()) * running),
                                       float(0.92 + 0.08 * running));
        p.setFont(bf);
        p.setPen(bytesColour);
        // The box reaches 40 further left than the measured column, so the number is not clipped
        // if it comes out slightly wider; right alignment keeps its right edge in place.
        p.drawText(QRectF(g.size.left() - 40, y, g.size.width() + 40, bytesHeight), Qt::AlignRight | Qt::AlignVCenter,
                   ByteFormat::string(std::int64_t(std::llround(shownBytes_->value()))));
        if (l.selectedLine) {
            const QString selected = ByteFormat::string(std::int64_t(std::llround(shownSelected_->value())));
            const double textWidth = paint::textWidth(selected, sf);
            const double lineTop = y + bytesHeight + 1;
            const double lineHeight = paint::lineHeight(sf);
            const double box = paint::symbolBox(7);
            // Placed back from the right edge: with a text 40 wide and a box of 9, the check mark
            // starts 52 to the left of it.
            drawSymbol(p, QRectF(g.size.right() - textWidth - 3 - box, lineTop + lineHeight / 2 - box / 2, box, box),
                       QStringLiteral("checkmark"), cyan, SymbolWeight::heavy);
            p.setFont(sf);
            p.setPen(cyan);
            p.drawText(QRectF(g.size.right() - textWidth - 1, lineTop, textWidth + 1, lineHeight),
                       Qt::AlignRight | Qt::AlignVCenter, selected);
        }
    }

    if (l.detailsShown) {
        // A disabled button stays visible at a quarter of the row's opacity, since its box still
        // takes clicks.
        p.setOpacity(content * (l.detailsEnabled ? 1 : 0.25));
        p.fillPath(paint::roundedRect(g.details, 8), paint::white(0.07));
        const double box = paint::symbolBox(10);
        drawSymbol(p, QRectF(g.details.center().x() - box / 2, g.details.center().y() - box / 2, box, box),
                   QStringLiteral("chevron.right"), paint::white(0.75), SymbolWeight::bold);
    }

    // The sheen lies over the content row, under the size bar and the outline.
    if (l.sheen) {
        p.setOpacity(base);
        const QWidget* root = frames_ ? frames_->root() : nullptr;
        // The sheen gets the card's place in root coordinates as well as its own rectangle.
        // Without a frame map or a root, frameIn() falls back to the window.
        HoloSheen{pointer_, cornerRadius}.paint(p, r, CardFramesKey::frameIn(this, root));
    }

    // The size bar along the bottom and the outline.
    p.setOpacity(base * (1 - 0.6 * dimmed));
    // A stopped sweep keeps its last position, so the opacity is forced to 0 and no glint is left
    // standing on the bar.
    const double glintOpacity = glint_->state() == QAbstractAnimation::Running ? glintFade_->value() : 0;
    // At 0 the glint lies just outside the left end of the bar, at -glintWidth; at 1 the widths
    // cancel and it starts at the bar's right end. It thus enters and leaves completely before the
    // loop begins again.
    const double glintX =
        -SizeBar::glintWidth + glint_->currentValue().toDouble() * (g.bar.width() + SizeBar::glintWidth);
    SizeBar::paintBar(p, g.bar, fill_->value(), glintX, glintOpacity);

    p.setOpacity(base);
    // The two outlines cross-fade: at a running value of 0.25 the white one has an opacity of
    // 0.0675 and the spectrum one 0.225. At either end only one of them is drawn.
    if (running < 1) {
        paint::strokeInside(p, r, cornerRadius, paint::white(0.09 * (1 - running)), 1);
    }
    if (running > 0) {
        paint::strokeInside(p, r, cornerRadius, paint::gradient(Theme::spectrumLine(), r, 0.9 * running), 1);
    }
}

} // namespace vuzavo
