#pragma once

#include <QPointer>
#include <QWidget>

namespace vuzavo {

class ContactsConfirmSheet;
class ContactsList;
class ContactsLoading;
class ContactsModel;
class ContactsOverview;
class ContactsPermission;
class ContactsResultSheet;

// The Contacts screen: over the module backdrop one face chosen by the model's phase (the access
// face while the address book cannot be read or a read failed, the swirl while it is read, the
// overview and the list otherwise), and over it the confirmation and result sheets while the
// model shows them. Shown for the first time in the process, it starts the access check.
class ContactsView : public QWidget {
    Q_OBJECT
public:
    enum class Face { permission, loading, working };

    explicit ContactsView(ContactsModel& model, QWidget* parent = nullptr);
    ~ContactsView() override;

    ContactsModel& model() const { return model_; }
    Face face() const;
    ContactsPermission* permission() const { return permission_; }
    ContactsOverview* overview() const { return overview_; }
    ContactsList* list() const { return list_; }
    ContactsConfirmSheet* confirmSheet() const;
    ContactsResultSheet* resultSheet() const;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    ContactsModel& model_;
    QWidget* backdrop_;
    ContactsPermission* permission_;
    ContactsLoading* loading_;
    QWidget* working_;
    ContactsOverview* overview_;
    ContactsList* list_;
    QPointer<ContactsConfirmSheet> confirm_;
    QPointer<ContactsResultSheet> result_;
};

} // namespace vuzavo
