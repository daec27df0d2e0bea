#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"

namespace vuzavo {

ContactsView::ContactsView(ContactsModel& model, QWidget* parent)
    : PlaceholderScreen(AppModule::contacts, parent), model_(model) {}

void ContactsView::showEvent(QShowEvent* event) {
    PlaceholderScreen::showEvent(event);
    if (model_.started()) return;
    model_.markStarted();
    model_.checkAccess();
}

} // namespace vuzavo
