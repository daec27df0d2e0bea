/*
 * Draws and measures one centred column: symbol, title, then an optional message. Height and
 * painting wrap the texts with the same helper and add the same gaps, so the height asked for is
 * the height drawn. Changing a text asks for a new layout and a repaint. The glow depends on the
 * symbol and the width instead, so it is rebuilt on construction and on resizing.
 */
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QBitmap>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {

constexpr double iconPoints = 26;
constexpr double titleGap = 10;
constexpr double messageGap = 5;

QFont titleFont() { return paint::font(22, QFont::DemiBold, paint::Design::rounded); }

QFont messageFont() { return paint::font(12.5, QFont::Normal); }

// The room is 1e6 high so that the width alone decides where lines break.
double wrappedHeight(const QString& text, const QFont& font, double width) {
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text)
        .height();
}

} // namespace

SheetHeader::SheetHeader(const QString& symbol, const QString& titleKey, const QString& messageKey, QWidget* parent)
    : QWidget(parent), symbol_(symbol), titleKey_(titleKey), messageKey_(messageKey), halo_(new Halo(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(vuzavo::text(titleKey));
    updateGlow();
}

void SheetHeader::setMessageKey(const QString& key) {
    messageKey_ = key;
    updateGeometry();
    update();
}

// Adds up what paintEvent stacks: symbol box, 10, title, and for a message another 5 and its
// height. Rounded up, so a fraction of a pixel does not cut the last line.
int SheetHeader::heightForWidth(int width) const {
    double h = paint::symbolBox(iconPoints) + titleGap + wrappedHeight(titleText(), titleFont(), width);
    if (!messageKey_.isEmpty()) {
        h += messageGap + wrappedHeight(vuzavo::text(messageKey_), messageFont(), width);
    }
    return int(std::ceil(h));
}

QSize SheetHeader::sizeHint() const {
    const int width = 360;
    return {width, heightForWidth(width)};
}

QSize SheetHeader::minimumSizeHint() const { return {int(paint::symbolBox(iconPoints)), heightForWidth(240)}; }

// Centred across, flush with the top; glow and symbol both take their place from here.
QRectF SheetHeader::iconRect() const {
    const double box = paint::symbolBox(iconPoints);
    return {width() / 2.0 - box / 2, 0, box, box};
}

void SheetHeader::updateGlow() {
    // The symbol's glow reaches beyond the header's top; the effect draws it there.
    const QImage mask = symbolMask(symbol_, iconRect().size(), SymbolWeight::bold, 1);
    // The mask's set pixels become a region at the icon's place, rounded to whole pixels. A null
    // mask leaves the shape empty.
    QPainterPath shape;
    if (!mask.isNull()) {
        const QImage alpha = mask.createAlphaMask();
        shape.addRegion(QRegion(QBitmap::fromImage(alpha)).translated(iconRect().topLeft().toPoint()));
    }
    halo_->setGlows({{shape, paint::colour(Theme::cyan, 0.7), 10, {}}});
}

void SheetHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The icon is centred by width, so its glow has to move with it.
    updateGlow();
}

void SheetHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF icon = iconRect();
    drawSymbol(p, icon, symbol_, paint::gradient(Theme::spectrumDiagonal(), icon), SymbolWeight::bold);

    double y = icon.bottom() + titleGap;
    const QString title = titleText();
    const double titleHeight = wrappedHeight(title, titleFont(), width());
    p.setFont(titleFont());
    p.setPen(Qt::white);
    paint::drawWrapped(p, QRectF(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::TextWordWrap, title);
    y += titleHeight;

    if (!messageKey_.isEmpty()) {
        y += messageGap;
        const QString message = vuzavo::text(messageKey_);
        p.setFont(messageFont());
        p.setPen(paint::secondaryText());
        paint::drawWrapped(p, QRectF(0, y, width(), wrappedHeight(message, messageFont(), width())),
                   Qt::AlignHCenter | Qt::TextWordWrap, message);
    }
}

QString SheetHeader::titleText() const { return titleText_.isEmpty() ? vuzavo::text(titleKey_) : titleText_; }

// An empty title brings the key's text back. The accessible name is read through titleText() so
// that it follows the same choice.
void SheetHeader::setTitleText(const QString& title) {
    titleText_ = title;
    setAccessibleName(titleText());
    updateGeometry();
    update();
}

} // namespace vuzavo
