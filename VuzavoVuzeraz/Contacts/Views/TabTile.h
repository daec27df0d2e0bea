#pragma once

#include "VuzavoVuzeraz/Contacts/ContactsTypes.h"

#include <QAbstractButton>

#include <cstddef>

namespace vuzavo {

class CountingText;

// One tab of the Contacts overview: the tab's symbol and title and its count at the right end
// (cyan from 1, dim at 0), on a card that is highlighted while selected or under the pointer.
// Space or Return clicks it.
class TabTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int tileHeight = 42;

    explicit TabTile(ContactsTab tab, QWidget* parent = nullptr);

    ContactsTab tab() const { return tab_; }
    std::size_t count() const { return count_; }
    bool selected() const { return selected_; }
    void show(std::size_t count, bool selected);
    // The count's colour: cyan from 1, white at 30 % for 0.
    static QColor countColour(std::size_t count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ContactsTab tab_;
    std::size_t count_ = 0;
    bool selected_ = false;
    bool hovering_ = false;
    CountingText* countText_; // the count, rolling its changed digits
};

} // namespace vuzavo
