#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"

#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"

namespace vuzavo {

ContactsView::ContactsView(ContactsModel& model, QWidget* parent)
    : PlaceholderScreen(AppModule::contacts, parent), model_(model) {
    model_.setRevealer([](const std::string& path) { Reveal::show(QString::fromStdString(path)); });
}

ContactsView::~ContactsView() { model_.setRevealer({}); }

void ContactsView::showEvent(QShowEvent* event) {
    PlaceholderScreen::showEvent(event);
    if (model_.started()) return;
    model_.markStarted();
    model_.checkAccess();
}

} // namespace vuzavo
