/*
 * Lays out and paints a titled card around a column that callers fill. The title row is painted,
 * not laid out, so the constructor reserves its space as the top margin, and both use the same
 * title height to stay in step. The outer layout holds the content column and a stretch below it,
 * which keeps the content at the top until the card is told to let it fill.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

QFont captionFont() {
    QFont f = paint::font(10, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    return f;
}

} // namespace

MonitorCard::MonitorCard(const QString& titleKey, const QString& symbol, const QColor& tint,
                         std::optional<double> height, QWidget* parent)
    : QWidget(parent), titleKey_(titleKey), symbol_(symbol), tint_(tint) {
    setAccessibleName(text(titleKey));
    auto* outer = new QVBoxLayout(this);
    const int pad = static_cast<int>(padding);
    // The top margin is padding, title row and a gap of 6. A title height of 12.4 is rounded up to
    // 13, giving 11 + 13 + 6 = 30.
    outer->setContentsMargins(pad, pad + static_cast<int>(std::ceil(titleHeight())) + 6, pad, pad);
    outer->setSpacing(0);
    content_ = new QVBoxLayout;
    content_->setSpacing(6);
    content_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(content_);
    outer->addStretch(1);
    if (height) {
        setFixedHeight(static_cast<int>(std::lround(*height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
}

void MonitorCard::setContentFills() {
    auto* outer = static_cast<QVBoxLayout*>(layout());
    // With the stretch already gone only the content item is left, so a second call does nothing.
    if (outer->count() < 2) return;
    // takeAt hands the item over to the caller, which must delete it.
    delete outer->takeAt(1); // the stretch under the content
    outer->setStretch(0, 1);
}

void MonitorCard::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

// The taller of caption and symbol decides, so neither sticks out of the row.
double MonitorCard::titleHeight() { return std::max(paint::lineHeight(captionFont()), paint::symbolBox(9.5)); }

void MonitorCard::paintSurface(QPainter& p, const QRectF& rect) {
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(0.05));
    p.drawPath(paint::roundedRect(rect, radius));
    paint::strokeInside(p, rect, radius, paint::white(0.09), 1);
}

void MonitorCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintSurface(p, QRectF(rect()));

    const double rowH = titleHeight();
    const QRectF row(padding, padding, width() - 2 * padding, rowH);
    const double box = paint::symbolBox(9.5);
    drawSymbol(p, QRectF(row.left(), row.center().y() - box / 2, box, box), symbol_, tint_, SymbolWeight::bold);
    const double x = row.left() + box + 5;
    // The caption gets the width left between the symbol and the right padding.
    const paint::FittedText fitted =
        paint::fit(paint::upper(text(titleKey_)), captionFont(), row.right() - x, 0.6);
    p.setFont(fitted.font);
    p.setPen(paint::white(0.6));
    p.drawText(QRectF(x, row.top(), row.right() - x, rowH), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
}

} // namespace vuzavo
