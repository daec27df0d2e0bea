#pragma once

#include "VuzavoVuzeraz/Contacts/ContactsTypes.h"

#include <QWidget>

namespace vuzavo {

class ContactsModel;
class GlowButton;
class MiniDaziru;

// The Contacts face while the address book cannot be read: a swirl with a symbol, a message and
// one button. Not decided yet: the request to allow access, or for a vCard folder that is not
// there, that no address book was found, where it is looked for and a button that looks again;
// otherwise (also after a failed read) the message that access is missing and a button that
// tries again.
class ContactsPermission : public QWidget {
    Q_OBJECT
public:
    ContactsPermission(ContactsModel& model, QWidget* parent = nullptr);

    ContactsAuthorizationStatus status() const { return status_; }
    void setStatus(ContactsAuthorizationStatus status);
    GlowButton* button() const { return button_; }
    QString messageKey() const;
    // The text shown: the folder read is named (the denied face names it as the one whose
    // permissions to change), and a relative folder setting is refused with its text.
    QString message() const;
    QString symbol() const;
    // The vCard folder the address book is looked for in is not there.
    bool noAddressBook() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QRectF messageRect() const;

    ContactsModel& model_;
    ContactsAuthorizationStatus status_ = ContactsAuthorizationStatus::notDetermined;
    MiniDaziru* swirl_;
    QWidget* centre_;
    GlowButton* button_;
};

// The Contacts face while the cards are read: the scanning swirl over "contacts.loading".
class ContactsLoading : public QWidget {
    Q_OBJECT
public:
    explicit ContactsLoading(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MiniDaziru* swirl_;
};

} // namespace vuzavo
