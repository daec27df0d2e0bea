/*
 * Puts a painted header above the scrolling body and keeps the two in step with the model's tab.
 * refresh() lets the body rebuild its entries first, because the select-all control is shown or
 * hidden by whether there are any. It then places the children and repaints the title, which takes
 * the room the control leaves.
 */
#include "VuzavoVuzeraz/Contacts/Views/ContactsList.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsListBody.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsLook.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo {

ContactsList::ContactsList(ContactsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), selectAll_(new SelectAllControl(SelectionState::none, this)),
      body_(new ContactsListBody(model, this)) {
    // Outside the ready phase the click is dropped, so the selection cannot change while the model
    // is busy with something else.
    connect(selectAll_, &SelectAllControl::selectAll, this, [this](bool selected) {
        if (model_.phase().kind == ContactsPhase::Kind::ready) model_.setAll(selected);
    });
    // Filled by the screen's first refresh: a long list is laid out once while the screen is made.
}

void ContactsList::refresh() {
    body_->refresh();
    selectAll_->setState(model_.tabSelection());
    selectAll_->setVisible(!body_->entries().empty());
    place();
    update();
}

void ContactsList::resizeEvent(QResizeEvent*) { place(); }

// The control is centred in the header: with a hint 20 points high it stands at 30 + (32 - 20) / 2
// = 36. The body starts at 62 and gets height 0, never a negative one, in a very low window.
void ContactsList::place() {
    const QSize hint = selectAll_->sizeHint();
    selectAll_->setGeometry(width() - sidePadding - hint.width(), headerTop + (headerHeight - hint.height()) / 2,
                            hint.width(), hint.height());
    const int top = headerTop + headerHeight;
    body_->setGeometry(0, top, width(), std::max(0, height() - top));
}

void ContactsList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto look = contacts_look::tab(model_.tab());
    const double icon = paint::symbolBox(17);
    const QRectF iconRect(sidePadding, headerTop + (headerHeight - icon) / 2, icon, icon);
    drawSymbol(p, iconRect, look.symbol, paint::gradient(Theme::spectrumDiagonal(), iconRect), SymbolWeight::semibold);
    const QFont font = paint::font(24, QFont::DemiBold, paint::Design::rounded);
    const double left = iconRect.right() + 10;
    // With the control hidden the title may run up to the side padding; otherwise it ends 10
    // points before the control.
    const double right = selectAll_->isVisible() ? selectAll_->x() - 10 : width() - sidePadding;
    const paint::FittedText title = paint::fit(text(look.titleKey), font, std::max(0.0, right - left), 1);
    p.setFont(title.font);
    p.setPen(paint::white(1));
    p.drawText(QRectF(left, headerTop, std::max(0.0, right - left), headerHeight), Qt::AlignVCenter | Qt::AlignLeft,
               title.text);
}

} // namespace vuzavo
