/*
 * Draws a small pill with an optional symbol and a label, either as a widget or through static
 * functions into a painter that another widget owns. The widget's paintEvent() goes through the
 * same static paint(), and sizeHint() through widthFor(), so measuring and drawing share the
 * constants below. A new title or symbol resizes the widget, while a new tint only repaints it.
 */
#include "VuzavoVuzeraz/Shell/Views/Badge.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
constexpr double iconPoints = 7.5;
constexpr double labelSize = 9;
constexpr double spacing = 3;
constexpr double padding = 6;

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}
} // namespace

Badge::Badge(const QString& title, const QColor& tint, const QString& symbol, QWidget* parent)
    : QWidget(parent), title_(title), symbol_(symbol), tint_(tint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    resizeToContent();
}

void Badge::setTitle(const QString& title) {
    title_ = title;
    setAccessibleName(title);
    resizeToContent();
}

void Badge::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    resizeToContent();
}

void Badge::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void Badge::resizeToContent() {
    setFixedSize(sizeHint());
    // Needed as well as the new size: a title of the same width leaves the size as it was, which
    // alone would cause no repaint.
    update();
}

QSize Badge::sizeHint() const { return {int(std::ceil(widthFor(title_, symbol_))), fixedHeight}; }

double Badge::widthFor(const QString& title, const QString& symbol) {
    double width = paint::textWidth(title, paint::font(labelSize, QFont::DemiBold));
    if (!symbol.isEmpty()) {
        // The gap counts only between a symbol and a label, so a symbol alone takes its box plus
        // 12 for the two paddings.
        width += paint::symbolBox(iconPoints) + (title.isEmpty() ? 0 : spacing);
    }
    return width + 2 * padding;
}

QString Badge::elidedTitle(const QString& title, double available) {
    return paint::elide(title, paint::font(labelSize, QFont::DemiBold), available);
}

void Badge::paint(QPainter& p, const QRectF& r, const QString& title, const QColor& tint, const QString& symbol) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The factor 0.13 appears again where the ground under the label is worked out; the two have
    // to change together.
    p.fillPath(paint::capsule(r), withOpacity(tint, 0.13));
    paint::strokeInside(p, r, -1, withOpacity(tint, 0.45), 0.8);
    double x = r.left() + padding;
    if (!symbol.isEmpty()) {
        const double box = paint::symbolBox(iconPoints);
        drawSymbol(p, QRectF(x, r.center().y() - box / 2, box, box), symbol, tint, SymbolWeight::heavy);
        x += box + spacing;
    }
    p.setFont(paint::font(labelSize, QFont::DemiBold));
    // The label in the tint, lightened where the tint alone would not read on its own fill.
    const RGB ground = Theme::over({tint.redF(), tint.greenF(), tint.blueF()}, 0.13 * tint.alphaF(),
                                   Theme::brightestGround());
    const RGB label = Theme::over({tint.redF(), tint.greenF(), tint.blueF()}, tint.alphaF(), ground);
    p.setPen(paint::colour(Theme::legibleOn(label, ground)));
    // The label's room runs through the right padding to the edge, which leaves slack for rounding
    // in the measured width.
    p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    p.restore();
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), title_, tint_, symbol_);
}

} // namespace vuzavo
