#pragma once

#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"

namespace vuzavo {

class ContactsModel;

// The Contacts screen; its views are not built yet, so it says so. Shown for the first time, it
// marks the model started and checks the address book access, so scripted runs work.
class ContactsView : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ContactsView(ContactsModel& model, QWidget* parent = nullptr);
    ~ContactsView() override;

    ContactsModel& model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ContactsModel& model_;
};

} // namespace vuzavo
