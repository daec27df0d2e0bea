/*
 * Builds and paints a wide panel button that runs a callback when clicked. The constructor ties
 * the click to the callback and the hover ease to repainting; the enter and leave handlers only
 * move the ease's target. Painting reads the ease's value and draws the ground, symbol and title
 * from it, so hover changes fade rather than switch.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorActionButton.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
constexpr double radius = 11;
constexpr double padding = 10;
QFont titleFont() { return paint::font(12, QFont::DemiBold); }
} // namespace

MonitorActionButton::MonitorActionButton(const QString& titleKey, const QString& symbol, bool prominent,
                                         std::function<void()> action, QWidget* parent)
    : PanelButton(parent), titleKey_(titleKey), symbol_(symbol), prominent_(prominent),
      hover_(new Ease(0.15, 0, this)) {
    setAttribute(Qt::WA_Hover);
    setText(vuzavo::text(titleKey));
    setAccessibleName(vuzavo::text(titleKey));
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(hover_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty callback is allowed and makes the click do nothing; calling an empty
        // std::function would throw.
        if (action) action();
    });
}

QSize MonitorActionButton::sizeHint() const {
    // Padding, a 16-point symbol column, a gap of 7, the title and padding again: a title 80.2
    // wide needs 123.2, rounded up to 124 so that it is not cut.
    return {static_cast<int>(std::ceil(2 * padding + 16 + 7 + paint::textWidth(vuzavo::text(titleKey_), titleFont()))),
            fixedHeight};
}

// Only the symbol column and the padding are guaranteed, 36 points in all. The title gives way
// first, as painting fits it into whatever is left.
QSize MonitorActionButton::minimumSizeHint() const { return {static_cast<int>(2 * padding + 16), fixedHeight}; }

void MonitorActionButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    hover_->setTarget(1);
    PanelButton::enterEvent(event);
}

void MonitorActionButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    hover_->setTarget(0);
    PanelButton::leaveEvent(event);
}

void MonitorActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    const double hover = hover_->value();
    p.setPen(Qt::NoPen);
    if (prominent_) {
        QLinearGradient fill(r.topLeft(), r.topRight());
        // The whole gradient strengthens on hover: the left stop goes from 0.7 * 0.85 = 0.595 at
        // rest to 0.7.
        const double alpha = 0.85 + 0.15 * hover;
        fill.setColorAt(0, paint::colour(Theme::cyan, 0.7 * alpha));
        fill.setColorAt(0.5, paint::colour(Theme::violet, alpha));
        fill.setColorAt(1, paint::colour(Theme::magenta, 0.85 * alpha));
        p.setBrush(fill);
    } else {
        p.setBrush(paint::white(0.06 + 0.05 * hover));
    }
    p.drawPath(paint::roundedRect(r, radius));
    paint::strokeInside(p, r, radius, paint::white(prominent_ ? 0.3 : 0.1), 1);

    const double box = paint::symbolBox(11.5);
    // The symbol is centred in its 16-point column, so the title starts at 33 whatever the box
    // measures.
    const QRectF symbolRect(padding + (16 - box) / 2, (r.height() - box) / 2, box, box);
    if (prominent_) {
        drawSymbol(p, symbolRect, symbol_, Qt::white, SymbolWeight::bold);
    } else {
        drawSymbol(p, symbolRect, symbol_, QBrush(paint::gradient(Theme::spectrumDiagonal(), symbolRect)),
                   SymbolWeight::bold);
    }
    const double x = padding + 16 + 7;
    const paint::FittedText fitted = paint::fit(vuzavo::text(titleKey_), titleFont(), r.width() - x - padding, 0.65);
    p.setFont(fitted.font);
    p.setPen(paint::white(0.95));
    p.drawText(QRectF(x, 0, r.width() - x - padding, r.height()), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
    if (hasFocus()) paint::focusRing(p, r, radius);
}

} // namespace vuzavo
