/*
 * Paints the disc in the middle of the sunburst and turns a click inside its circle into a zoom to
 * the parent folder. What it shows comes afresh from the model: values() picks either the running
 * scan's live counters or the focused folder's overlay totals, refresh() turns them into the
 * enabled state, cursor, tooltip and accessible name when the model changes, and paintEvent() asks
 * for them again while drawing. Its own state is the hover flag, which brightens the glow and the
 * chevron.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensCenter.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace vuzavo {

LensCenter::LensCenter(DiskLensModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_Hover);
    connect(&model_, &DiskLensModel::changed, this, &LensCenter::refresh);
    // Run once by hand, because the signal reports later changes and the disc needs a valid state
    // before the first one.
    refresh();
}

// A running scan wins over a focus that may still be set, and it closes the way up. With neither a
// scan nor a focus the defaults stand: zero bytes, zero files, no way up.
LensCenter::Values LensCenter::values() const {
    if (model_.phase() == LensPhase::scanning) return {model_.live().bytes, model_.live().files, false};
    if (const auto* focus = model_.focus()) {
        return {model_.overlay().size(*focus), model_.overlay().fileCount(*focus), focus->parent() != nullptr};
    }
    return {};
}

void LensCenter::refresh() {
    const Values now = values();
    // Qt gives a disabled widget no mouse input, so during a scan or at the topmost folder a click
    // does not get as far as mouseReleaseEvent().
    setEnabled(now.canGoUp);
    setCursor(now.canGoUp ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(now.canGoUp ? text(QStringLiteral("lens.up")) : QString());
    const auto* focus = model_.focus();
    setAccessibleName(now.canGoUp ? text(QStringLiteral("lens.up"))
                                  : (focus ? QString::fromStdString(model_.name(*focus)) : QString()));
    update();
}

// Tests the way up again instead of relying on the enabled state, since this is public and can be
// called without the mouse.
void LensCenter::press() {
    const auto* focus = model_.focus();
    if (model_.phase() == LensPhase::scanning || !focus || !focus->parent()) return;
    model_.zoom(*focus->parent());
}

// The widget is square but the button is round, so the squared distance from the middle is held
// against the squared radius. With a width of 120 the limit is 3600: a release 50 right of and 50
// below the middle gives 5000 and is ignored.
void LensCenter::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF middle = QRectF(rect()).center();
    const QPointF offset = event->position() - middle;
    if (event->button() == Qt::LeftButton &&
        offset.x() * offset.x() + offset.y() * offset.y() <= width() * width() / 4.0) {
        press();
    }
}

void LensCenter::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void LensCenter::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void LensCenter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Values now = values();
    const QRectF disc = QRectF(rect());
    const QPointF middle = disc.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::colour(Theme::night, 0.72));
    painter.drawEllipse(disc);
    QRadialGradient glow(middle, 90);
    glow.setColorAt(0, paint::colour(Theme::violet, hovering_ && now.canGoUp ? 0.36 : 0.22));
    glow.setColorAt(1, Qt::transparent);
    painter.setBrush(glow);
    painter.drawEllipse(disc);
    paint::strokeInside(painter, disc, -1, paint::gradient(Theme::spectrumDiagonal(), disc, now.canGoUp ? 0.9 : 0.5),
                        1.2);

    // A centred column: chevron, caption or name, the size, the file count.
    const double inner = disc.width() - 32;
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    const QFont numberFont = paint::font(30, QFont::Light, paint::Design::rounded);
    const QFont unitFont = paint::font(11, QFont::DemiBold, paint::Design::monospaced);
    const QFont filesFont = paint::font(10, QFont::Normal, paint::Design::monospaced);
    const auto parts = ByteFormat::parts(now.size);
    const bool scanning = model_.phase() == LensPhase::scanning;
    const auto* focus = model_.focus();
    QString name = scanning ? paint::upper(text(QStringLiteral("lens.scanned")))
                            : (focus ? QString::fromStdString(model_.name(*focus)) : QString());
    // The fitted font may differ from the one asked for, so the height of the name row is measured
    // from the font that comes back.
    const auto fittedName = paint::fit(name, scanning ? paint::font(9.5, QFont::Bold) : nameFont, inner, 0.75);
    const double chevron = now.canGoUp ? 13 : 0;
    const double nameHeight = name.isEmpty() ? 0 : paint::lineHeight(fittedName.font) + 1;
    const double numberHeight = paint::lineHeight(numberFont);
    const double filesHeight = paint::lineHeight(filesFont) + 1;
    // Starts the column half its height above the middle. Hidden parts count as 0, and the steps
    // of y below must add up to this same sum: parts of 13, 16, 36 and 13 make 78, so y begins 39
    // above the middle.
    double y = middle.y() - (chevron + nameHeight + numberHeight + filesHeight) / 2;
    if (now.canGoUp) {
        drawSymbol(painter, QRectF(middle.x() - 6, y, 12, 11), QStringLiteral("chevron.up"),
                   paint::colour(Theme::cyan, hovering_ ? 1 : 0.6), SymbolWeight::bold);
        y += chevron;
    }
    if (!name.isEmpty()) {
        painter.setFont(fittedName.font);
        painter.setPen(scanning ? paint::colour(Theme::cyan, 0.85) : paint::white(0.92));
        painter.drawText(QRectF(disc.left() + 16, y, inner, nameHeight), Qt::AlignCenter, fittedName.text);
        y += nameHeight;
    }
    const double numberWidth = paint::textWidth(parts.number, numberFont);
    const double unitWidth = paint::textWidth(parts.unit, unitFont);
    // Number, gap and unit shrink by one common factor, which stays between 0.6 and 1. With 100
    // points of room a row of 125 is scaled by 0.8, while one of 80 keeps its size.
    const double scale = std::max(0.6, std::min(1.0, inner / (numberWidth + 4 + unitWidth)));
    QFont scaledNumber = numberFont;
    scaledNumber.setPointSizeF(numberFont.pointSizeF() * scale);
    QFont scaledUnit = unitFont;
    scaledUnit.setPointSizeF(unitFont.pointSizeF() * scale);
    const double rowWidth = (numberWidth + 4 + unitWidth) * scale;
    // Number and unit are drawn from this one baseline, so the smaller unit stands on the foot of
    // the number.
    const double baseline = y + QFontMetricsF(scaledNumber).ascent();
    // Over the sunburst, which repaints under it while it turns: kept by what it shows.
    paint::withShadow(painter, QRectF(middle.x() - rowWidth / 2, y, rowWidth, numberHeight),
                      paint::colour(Theme::cyan, 0.8), 10, QPointF(),
                      parts.number + QLatin1Char('|') + scaledNumber.key(), [&](QPainter& p) {
                          p.setFont(scaledNumber);
                          p.setPen(Qt::white);
                          p.drawText(QPointF(middle.x() - rowWidth / 2, baseline), parts.number);
                      });
    painter.setFont(scaledUnit);
    painter.setPen(paint::white(0.6));
    painter.drawText(QPointF(middle.x() - rowWidth / 2 + (numberWidth + 4) * scale, baseline), parts.unit);
    // Moves on by the unscaled height, which the centring sum used too, so the file count keeps
    // its place when the number shrinks.
    y += numberHeight;
    const auto files = paint::fit(countText(QStringLiteral("lens.files"), now.files), filesFont, inner, 0.7);
    painter.setFont(files.font);
    painter.setPen(paint::secondaryText());
    painter.drawText(QRectF(disc.left() + 16, y, inner, filesHeight), Qt::AlignCenter, files.text);
}

} // namespace vuzavo
