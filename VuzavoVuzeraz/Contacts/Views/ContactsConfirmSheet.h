#pragma once

#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

namespace vuzavo {

class ContactsModel;
class QuietButton;
class WarningRow;

// The last step before the Contacts cleanup: how many groups are merged and cards removed, the
// count before and after, where the backup goes, that notes are not backed up (in the fixture,
// whose backup is written from the cards' fields), the merges that remove a card from another
// account, and which faulty cards are deleted. Escape, Cancel or a click beside it closes it; Return or the clean
// button starts the run. The figures are read from the model whenever it changes.
class ContactsConfirmSheet : public ModuleSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;
    // Two 40-point lines and the 46-point after row, with a divider between each two.
    static constexpr int panelHeight = 40 + 1 + 40 + 1 + 46;

    ContactsConfirmSheet(QWidget* host, ContactsModel& model);

    // The folder the notice names: "~/Documents/VuzavoVuzeraz Backups", or the full path of the
    // backup folder in the contacts fixture without a fixture home.
    static QString folderText(const ContactsModel& model);
    // "48 → 41".
    static QString afterText(const ContactsModel& model);

    // One line per chosen merge that removes a card from another account; "" when none does.
    static QString crossingText(const ContactsModel& model);

    WarningRow* deletesWarning() const { return deletes_; }
    WarningRow* crossingsWarning() const { return crossings_; }
    // The line that notes are not backed up; only where that is true (the contacts fixture).
    WarningRow* notesWarning() const { return notes_; }
    QuietButton* cancelButton() const { return cancel_; }
    QAbstractButton* cleanButton() const { return clean_; }
    QuietButton* revealButton() const { return reveal_; }
    // Reads the model again.
    void refresh();

private:
    ContactsModel& model_;
    QWidget* panel_;
    QWidget* notice_;
    WarningRow* notes_ = nullptr;
    WarningRow* crossings_;
    WarningRow* deletes_;
    QuietButton* cancel_;
    QAbstractButton* clean_;
    QuietButton* reveal_;
};

} // namespace vuzavo
