/*
 * Draws a tab button as a glass card, with a symbol at the left, a count at the right and the
 * title fitted between them. New state comes in through show(), which stores it, passes the number
 * to the child text and schedules a repaint. Painting works from the stored fields, so the pointer
 * handlers just flip the hover flag and ask for a repaint too.
 */
#include "VuzavoVuzeraz/Contacts/Views/TabTile.h"

#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/CountingText.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

namespace vuzavo {

TabTile::TabTile(ContactsTab tab, QWidget* parent)
    : QAbstractButton(parent), tab_(tab), countText_(new CountingText(this)) {
    // The zero is set here because a first show(0, false) finds nothing changed and returns early.
    countText_->setText(QLocale().toString(qulonglong(count_)), false);
    setFixedHeight(tileHeight);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(vuzavo::text(contacts_look::tab(tab).titleKey));
}

void TabTile::show(std::size_t count, bool selected) {
    if (count == count_ && selected == selected_) return;
    count_ = count;
    selected_ = selected;
    countText_->setText(QLocale().toString(qulonglong(count)), !Motion::reduced());
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

QColor TabTile::countColour(std::size_t count) {
    return count >= 1 ? paint::colour(Theme::cyan) : paint::secondaryText();
}

void TabTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    cardGlass(p, r, 12, selected_ || hovering_);
    if (selected_)
        paint::strokeInside(p, r, 12, paint::gradient(Theme::spectrumLine(), r, 0.9), 1);
    else
        paint::strokeInside(p, r, 12, paint::white(0.09), 1);

    const auto look = contacts_look::tab(tab_);
    // The icon is centred in a column 22 wide that starts at 12: a box of 16 would begin at x =
    // 15.
    const double box = paint::symbolBox(12.5);
    const QRectF icon(12 + (22 - box) / 2, r.center().y() - box / 2, box, box);
    drawSymbol(p, icon, look.symbol, paint::gradient(Theme::spectrumDiagonal(), icon), SymbolWeight::semibold);

    const QFont countFont = paint::font(15, QFont::Medium, paint::Design::monospaced);
    // The count is measured first and the title gets what is left: on a tile 200 wide with a count
    // 20 wide, countLeft is 168 and the title has 168 - 6 - 44 = 118. The lower bound of 0 covers
    // a tile too narrow for both.
    const double countWidth = paint::textWidth(countText_->text(), countFont);
    const double countLeft = r.right() - 12 - countWidth;
    p.setFont(countFont);
    p.setPen(countColour(count_));
    countText_->paint(p, QRectF(countLeft, 0, countWidth + 1, r.height()), Qt::AlignLeft);

    const double titleLeft = 12 + 22 + 10;
    const QFont titleFont = paint::font(12.5, selected_ ? QFont::DemiBold : QFont::Medium);
    const paint::FittedText title =
        paint::fit(vuzavo::text(look.titleKey), titleFont, std::max(0.0, countLeft - 6 - titleLeft), 0.75);
    p.setFont(title.font);
    p.setPen(paint::white(selected_ ? 0.96 : 0.7));
    p.drawText(QRectF(titleLeft, 0, title.width + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title.text);
    if (hasFocus()) paint::focusRing(p, r, 12, 2);
}

void TabTile::keyPressEvent(QKeyEvent* event) {
    // Keys that pressOnReturn does not take go to the base class, which handles Space.
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void TabTile::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TabTile::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vuzavo
