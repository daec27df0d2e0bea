#pragma once

#include <QWidget>

namespace vuzavo {

class ContactsListBody;
class ContactsModel;
class SelectAllControl;

// The right-hand side of the working Contacts screen: a header with the tab's symbol and title
// and, while the tab lists something, the select-all control; below it the lazily drawn list.
class ContactsList : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerTop = 30;
    static constexpr int headerHeight = 32;
    static constexpr int sidePadding = 24;

    explicit ContactsList(ContactsModel& model, QWidget* parent = nullptr);

    ContactsListBody* body() const { return body_; }
    SelectAllControl* selectAll() const { return selectAll_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    ContactsModel& model_;
    SelectAllControl* selectAll_;
    ContactsListBody* body_;
};

} // namespace vuzavo
