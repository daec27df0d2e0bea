/*
 * Paints the running scan's readout: the file count and one card per entry with name, size and a
 * bar, between the brand row and the two buttons. Nothing is cached here; each model change
 * repaints the panel from the model's live data. paintEvent() takes its upper and lower limits
 * from the child widgets, so it relies on place() having set them.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensLivePanel.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensSidePanel.h"
#include "VuzavoVuzeraz/Effects/Views/BrandRow.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace vuzavo {

using Panel = LensSidePanel;

LensLivePanel::LensLivePanel(DiskLensModel& model, VoicePlayer* voice, QWidget* parent)
    : QWidget(parent), model_(model), brand_(new BrandRow(voice, this)),
      scanning_(new GlowButton(QStringLiteral("button.scanning"), QStringLiteral("scope"), this)),
      stop_(new QuietButton(QStringLiteral("lens.stop"), QStringLiteral("stop.fill"), 34, this)) {
    scanning_->setBusy(true);
    connect(stop_, &QAbstractButton::clicked, this, [this] { model_.stopScan(); });
    // Every progress report repaints the readout.
    connect(&model_, &DiskLensModel::changed, this, qOverload<>(&QWidget::update));
}

void LensLivePanel::resizeEvent(QResizeEvent*) { place(); }

void LensLivePanel::place() {
    const int w = width() - 2 * Panel::side;
    brand_->setGeometry(Panel::side, Panel::brandTop, w, brand_->height());
    // Placed from the bottom up: at a height of 600 the stop button starts at 550. It has to come
    // before the scanning button, whose position is counted from its y().
    stop_->setGeometry(Panel::side, height() - 16 - 34, w, 34);
    scanning_->setGeometry(Panel::side, stop_->y() - 10 - GlowButton::fixedHeight, w, GlowButton::fixedHeight);
}

void LensLivePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width() - 2.0 * Panel::side;
    const int captionTop = Panel::brandTop + brand_->height() + Panel::captionGap;
    const auto& live = model_.live();
    p.setFont(paint::font(10, QFont::Bold));
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(Panel::side, captionTop, 200, Panel::captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
               paint::upper(text(QStringLiteral("lens.scanned"))));
    p.setFont(paint::font(11, QFont::Normal, paint::Design::monospaced));
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(Panel::side, captionTop, w, Panel::captionHeight), Qt::AlignRight | Qt::AlignVCenter,
               countText(QStringLiteral("lens.files"), live.files));
    // The largest entry, not the total, sets the scale, so that entry's bar fills the whole width.
    // With no entries or only empty ones this stays 0.
    std::int64_t top = 0;
    for (const auto& entry : live.entries) top = std::max(top, entry.bytes);
    double y = captionTop + Panel::captionHeight + Panel::listGap + 2;
    const double bottom = scanning_->y() - 12;
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    const QFont sizeFont = paint::font(11.5, QFont::Medium, paint::Design::monospaced);
    for (const auto& entry : live.entries) {
        // Only whole cards are drawn; the first that would pass the limit ends the list. With y at
        // 100 and bottom at 200, cards at 100 and 151 fit, and the next at 202 does not.
        if (y + 46 > bottom) break;
        const QRectF card(Panel::side, y, w, 46);
        cardGlass(p, card, 13, false);
        paint::strokeInside(p, card, 13, paint::white(0.09), 1);
        p.fillPath(paint::roundedRect(QRectF(card.left() + 12, card.center().y() - 5, 10, 10), 3),
                   paint::colour(entry.color));
        const QString size = ByteFormat::string(entry.bytes);
        // The minimum of 78 keeps names and bars equally wide across cards with short sizes; a
        // longer size takes its extra width from them.
        const double sizeWidth = std::max(78.0, paint::textWidth(size, sizeFont));
        p.setFont(sizeFont);
        p.setPen(paint::white(0.9));
        p.drawText(QRectF(card.right() - 12 - sizeWidth, card.top(), sizeWidth, 46), Qt::AlignRight | Qt::AlignVCenter,
                   size);
        const double left = card.left() + 32;
        // What remains between the colour square and the size: a 300 wide card with a 78 wide size
        // leaves 172. A narrow panel gives 0, never a negative width.
        const double room = std::max(0.0, card.right() - 12 - sizeWidth - 6 - left);
        const QString name = entry.name ? QString::fromStdString(*entry.name) : text(QStringLiteral("lens.other"));
        p.setFont(nameFont);
        p.setPen(paint::white(0.92));
        p.drawText(QRectF(left, card.top() + 8, room, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(name, Qt::ElideMiddle, room));
        const QRectF bar(left, card.top() + 30, room, 4);
        p.fillPath(paint::capsule(bar), paint::white(0.08));
        // The check on top avoids a division by zero while all entries are still empty.
        const double fraction = top >= 1 ? static_cast<double>(entry.bytes) / static_cast<double>(top) : 0;
        // A small share still shows: 1 percent of 172 would be 1.72 pixels and is drawn as 4. An
        // entry of 0 bytes shows the bare track.
        if (fraction > 0)
            p.fillPath(paint::capsule(QRectF(left, bar.top(), std::max(4.0, room * fraction), 4)),
                       paint::colour(entry.color));
        y += 46 + 5;
    }
}

} // namespace vuzavo
