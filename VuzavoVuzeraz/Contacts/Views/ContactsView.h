#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class ContactsModel;

// The Contacts screen; the module is not built yet, so it says so. Shown for the first time, it
// marks the model started and checks the address book access.
class ContactsView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ContactsView(ContactsModel& model, QWidget* parent = nullptr);

    ContactsModel& model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ContactsModel& model_;
};

} // namespace vuzavo
