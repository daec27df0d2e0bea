/*
 * Draws a pill-shaped button that eases between an idle and a selected look, with the measuring
 * and drawing also open to widgets that paint chips themselves. setSelected() flips the flag at
 * once and gives the Ease a new target; each value the Ease reports renews the glow and repaints.
 * The font weight follows the flag, while fill, border and content colour follow the eased value.
 */
#include "VuzavoVuzeraz/Shell/Views/Chip.h"

#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace vuzavo {

namespace {
constexpr double iconPoints = 9.5;
constexpr double labelSize = 11.5;
constexpr double spacing = 5;
constexpr double padding = 11;

// The weight depends on the selection, and with it the label's width; that is why the measuring
// functions take the selected flag.
QFont labelFont(bool selected) { return paint::font(labelSize, selected ? QFont::DemiBold : QFont::Medium); }
} // namespace

Chip::Chip(const QString& title, const QString& symbol, bool selected, QWidget* parent)
    : QAbstractButton(parent), title_(title), symbol_(symbol), selected_(selected),
      selection_(new Ease(0.15, selected ? 1 : 0, this)), halo_(new Halo(this)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
    setText(title);
    setAccessibleName(title);
    connect(selection_, &Ease::valueChanged, this, [this] {
        updateGlow();
        update();
    });
    // The connection above answers only to changes, so the first glow is set by hand, which
    // matters for a chip created selected.
    updateGlow();
}

void Chip::setTitle(const QString& title) {
    title_ = title;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void Chip::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void Chip::setSelected(bool selected) {
    // Setting the same value again is a no-op, so a caller can pass its whole model at each
    // refresh without restarting the easing or sending signals.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    selection_->setTarget(selected ? 1 : 0);
    // The heavier label can change the size hint, so the layout is told before the signal goes
    // out. ChipRow relies on the layout following: it answers the signal with a queued call that
    // scrolls to the chip in its new place.
    updateGeometry();
    emit selectedChanged(selected);
}

double Chip::contentOpacity() const { return selected_ ? 1.0 : (hovering_ ? 0.85 : 0.62); }

void Chip::updateGlow() {
    const double s = selection_->value();
    // The glow's shape is taken from the current rectangle, so resizeEvent() has to call this too.
    // Its alpha grows with the easing, from 0 at idle to 0.3 when selected.
    halo_->setGlows({{paint::capsule(QRectF(rect())), paint::colour(Theme::cyan, 0.3 * s), 6, {}}});
}

double Chip::widthFor(const QString& title, const QString& symbol, bool selected) {
    double width = paint::textWidth(title, labelFont(selected));
    if (!symbol.isEmpty()) {
        width += paint::symbolBox(iconPoints) + spacing;
    }
    // Rounded up to whole units, since the size hint is an integer: a label 40.2 wide without a
    // symbol gives 40.2 + 22 = 62.2, so 63.
    return std::ceil(width + 2 * padding);
}

QString Chip::shownTitle(const QString& title, const QString& symbol, bool selected, double width) {
    const double box = symbol.isEmpty() ? 0 : paint::symbolBox(iconPoints) + spacing;
    const double room = width - 2 * padding - box;
    // The half unit of tolerance keeps small rounding differences from cutting a title that fits.
    // In a chip narrower than its padding and symbol the room is negative, hence the floor at 0
    // below.
    if (paint::textWidth(title, labelFont(selected)) <= room + 0.5) return title;
    // Cut at the end in reading order, which for right-to-left text is its left: a name keeps its
    // start (the given name) whichever way it runs.
    return QFontMetricsF(labelFont(selected)).elidedText(title, Qt::ElideRight, std::max(0.0, room));
}

QSize Chip::sizeHint() const { return {int(widthFor(title_, symbol_, selected_)), fixedHeight}; }

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, rect(), title_, symbol_, selected_, selection_->value(), hovering_, hasFocus());
}

void Chip::paint(QPainter& p, const QRectF& r, const QString& title, const QString& symbol, bool selected, double s,
                 bool hovering, bool focused) {
    const double idleFill = hovering ? 0.09 : 0.05;
    const QPainterPath shape = paint::capsule(r);
    // Unselected and selected looks cross-fade while the selection eases.
    if (s < 1) {
        p.fillPath(shape, paint::white(idleFill * (1 - s)));
        paint::strokeInside(p, r, -1, paint::white(0.1 * (1 - s)), 1);
    }
    // Between the ends both looks are painted: at s = 0.25 the white fill keeps three quarters of
    // its strength and the gradient lies over it at 0.32 * 0.25 = 0.08.
    if (s > 0) {
        p.fillPath(shape, paint::gradient(Theme::spectrumLine(), r, 0.32 * s));
        paint::strokeInside(p, r, -1, paint::gradient(Theme::spectrumLine(), r, 0.95 * s), 1);
    }

    const double idle = hovering ? 0.85 : 0.62;
    // Runs from the idle opacity to full white: without hover, s = 0.5 gives 0.62 + 0.38 * 0.5 =
    // 0.81. At s = 1 hovering makes no difference. The figures are those of contentOpacity(), so a
    // change there belongs here too.
    const QColor content = paint::white(idle + (1.0 - idle) * s);
    const double box = symbol.isEmpty() ? 0 : paint::symbolBox(iconPoints);
    const double gap = symbol.isEmpty() ? 0 : spacing;
    const QFont font = labelFont(selected);
    // A chip narrower than its title shows the title cut short.
    const QString shown = shownTitle(title, symbol, selected, r.width());
    // Measured after the cut, so symbol, gap and the text really shown are centred as one group.
    const double labelWidth = paint::textWidth(shown, font);
    const double x = r.center().x() - (box + gap + labelWidth) / 2;
    if (!symbol.isEmpty()) {
        drawSymbol(p, QRectF(x, r.center().y() - box / 2, box, box), symbol, content, SymbolWeight::bold);
    }
    p.setFont(font);
    p.setPen(content);
    // Laid out in the title's own direction, so that the ellipsis of a cut right-to-left title
    // stands at its left end.
    QTextOption option(Qt::AlignVCenter | Qt::AlignHCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(QRectF(x + box + gap, r.top(), labelWidth + 1, r.height()), shown, option);
    if (focused) paint::focusRing(p, r, -1, 1);
}

void Chip::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Chip::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    updateGlow();
}

void Chip::keyPressEvent(QKeyEvent* event) {
    // Return, Enter and the arrows within a bounded part are taken first; what is left, such as
    // Space or a key with modifiers, gets the usual button handling.
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

} // namespace vuzavo
