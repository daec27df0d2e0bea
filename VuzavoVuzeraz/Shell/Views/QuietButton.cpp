/*
 * Draws a translucent capsule button with a title, a symbol or both, and works out how wide it has
 * to be. The widget and the static functions share one measuring and one drawing routine, so a
 * card that paints its own buttons gets the same look. Titles are held as keys and looked up when
 * measured or drawn. Setters store the new value, then call updateGeometry for the layout and
 * update for the picture, while the hover events set a flag that painting reads.
 */
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
constexpr double spacing = 7;
constexpr double padding = 14;
} // namespace

QuietButton::QuietButton(const QString& titleKey, const QString& symbol, double height, QWidget* parent)
    : QAbstractButton(parent), titleKey_(titleKey), symbol_(symbol), height_(height) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
    setText(vuzavo::text(titleKey));
    setAccessibleName(vuzavo::text(titleKey));
    applyForm();
}

void QuietButton::setTitleKey(const QString& key) {
    titleKey_ = key;
    setText(vuzavo::text(key));
    setAccessibleName(vuzavo::text(key));
    // With the title drawn the tooltip stays empty, so only the symbol-only form has one to
    // refresh.
    if (symbolOnly_) setToolTip(vuzavo::text(key));
    updateGeometry();
    update();
}

void QuietButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void QuietButton::setSymbolOnly(bool symbolOnly) {
    if (symbolOnly == symbolOnly_) return;
    symbolOnly_ = symbolOnly;
    setToolTip(symbolOnly ? vuzavo::text(titleKey_) : QString());
    updateGeometry();
    update();
}

// Goes through applyForm because crossing 40 changes more than the height: 40 itself is still
// narrow, anything above it expands.
void QuietButton::setButtonHeight(double height) {
    height_ = height;
    applyForm();
}

void QuietButton::applyForm() {
    setFixedHeight(int(std::round(height_)));
    setSizePolicy(isWide() ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

namespace {
double iconSizeFor(double height) { return height > 40 ? 13 : 11; }
double titleSizeFor(double height) { return height > 40 ? 14 : 12; }
double contentWidthFor(const QString& titleKey, const QString& symbol, double height) {
    const QFont font = paint::font(titleSizeFor(height), QFont::DemiBold, paint::Design::rounded);
    double width = paint::textWidth(vuzavo::text(titleKey), font);
    if (!symbol.isEmpty()) {
        // The spacing belongs to the symbol: without one the title is measured alone, just as
        // paint leaves no gap then.
        width += paint::symbolBox(iconSizeFor(height)) + spacing;
    }
    return width;
}
} // namespace

double QuietButton::contentWidth() const { return contentWidthFor(titleKey_, symbol_, height_); }

double QuietButton::widthFor(const QString& titleKey, const QString& symbol, double height) {
    // Rounded up so the title never loses a fraction: a content of 80.3 gives 80.3 + 28 = 108.3,
    // so 109.
    return std::ceil(contentWidthFor(titleKey, symbol, height) + 2 * padding);
}

QSize QuietButton::sizeHint() const {
    const int height = int(std::round(height_));
    if (symbolOnly_) return {height, height}; // a circle
    return {int(std::ceil(contentWidth() + 2 * padding)), height};
}

QSize QuietButton::minimumSizeHint() const {
    // The wide form may be squeezed down to its padding, 28 across, since paint fits the title to
    // the room left. The other forms do not go below their hint.
    return isWide() && !symbolOnly_ ? QSize(int(2 * padding), int(std::round(height_))) : sizeHint();
}

void QuietButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The empty key is what makes paint leave out the title and centre the symbol.
    paint(p, rect(), symbolOnly_ ? QString() : titleKey_, symbol_, isEnabled(), hovering_, hasFocus());
}

void QuietButton::paint(QPainter& p, const QRectF& r, const QString& titleKey, const QString& symbol, bool enabled,
                        bool hovering, bool focused) {
    p.save();
    // Multiplied into the opacity the painter came with, so a card drawn at 0.5 shows its disabled
    // button at 0.2.
    p.setOpacity(p.opacity() * (enabled ? 1.0 : 0.4));
    p.fillPath(paint::capsule(r), paint::white(hovering ? 0.12 : 0.07));
    paint::strokeInside(p, r, -1, paint::white(0.16), 1);

    const QColor content = paint::white(0.85);
    const double box = symbol.isEmpty() ? 0 : paint::symbolBox(iconSizeFor(r.height()));
    const bool titled = !titleKey.isEmpty(); // else the symbol alone, centred
    const double gap = symbol.isEmpty() || !titled ? 0 : spacing;
    const QFont font = paint::font(titleSizeFor(r.height()), QFont::DemiBold, paint::Design::rounded);
    paint::FittedText title;
    if (titled)
        title = paint::fit(vuzavo::text(titleKey), font, std::max(0.0, r.width() - 2 * padding - box - gap), 0.7);
    // Symbol, gap and title are centred as one group: in a 120 wide rect starting at 0, a box of
    // 15, a gap of 7 and a title of 50 make 72, so x is 60 - 36 = 24.
    const double x = r.center().x() - (box + gap + title.width) / 2;
    if (!symbol.isEmpty()) {
        drawSymbol(p, QRectF(x, r.center().y() - box / 2, box, box), symbol, content, SymbolWeight::bold);
    }
    if (titled) {
        p.setFont(title.font);
        p.setPen(content);
        p.drawText(QRectF(x + box + gap, r.top(), title.width + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   title.text);
    }
    if (focused) paint::focusRing(p, r, -1, 2);
    p.restore();
}

void QuietButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void QuietButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void QuietButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

void QuietButton::keyPressEvent(QKeyEvent* event) {
    // The base class sees the key only when pressOnReturn did not take it, so one key press is not
    // handled twice.
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

} // namespace vuzavo
