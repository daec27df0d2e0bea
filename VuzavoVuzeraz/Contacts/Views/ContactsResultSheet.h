#pragma once

#include "VuzavoVuzeraz/Contacts/ContactsTypes.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

namespace vuzavo {

class ContactsModel;
class FreedLine;
class GlowButton;
class QuietButton;
class SheetHeader;
class WarningRow;

// The result of a Contacts cleanup: the cards now, the groups merged, the cards removed and the
// groups skipped, the card files that could not be read, and the backup file with a button that
// shows it (where no file manager can, the sheet says so with the backup's path, and the button
// copies the path); after a failed backup only the warning. A run that stopped is titled so, with
// why, and counts what it did before. Done (or Return) is the only way out: a click beside it does
// nothing.
class ContactsResultSheet : public ModuleSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;

    ContactsResultSheet(QWidget* host, ContactsModel& model, ContactsResult result);

    // The rows panel: merged and removed, and the skipped row below a divider when any were skipped.
    static int panelHeight(const ContactsResult& result);
    // The removed row: deleted cards are named as kept in the backup when one was written.
    static QString removedText(const ContactsResult& result);
    // The file name shown in the backup row.
    static QString backupName(const ContactsResult& result);

    const ContactsResult& result() const { return result_; }
    FreedLine* afterLine() const { return after_; }
    QWidget* panel() const { return panel_; }
    QWidget* backupRow() const { return backupRow_; }
    // The title of a run that stopped, and the line that says why.
    SheetHeader* stoppedTitle() const { return stoppedTitle_; }
    WarningRow* failedWarning() const { return failed_; }
    // The card files left out of the backup and left unchanged, when there were any.
    WarningRow* leftOutWarning() const { return leftOut_; }
    // The backup's button ("Show Backup", or "Copy Path" once nothing could show it) and the
    // line that no file manager could show it.
    QuietButton* revealButton() const { return reveal_; }
    WarningRow* unshownWarning() const { return unshown_; }
    GlowButton* doneButton() const { return done_; }
    void refresh();

private:
    ContactsModel& model_;
    ContactsResult result_;
    SheetHeader* stoppedTitle_ = nullptr;
    FreedLine* after_ = nullptr;
    QWidget* panel_ = nullptr;
    QWidget* backupRow_ = nullptr;
    WarningRow* failed_ = nullptr;
    WarningRow* leftOut_ = nullptr;
    QuietButton* reveal_ = nullptr;
    WarningRow* unshown_ = nullptr;
    GlowButton* done_ = nullptr;
};

} // namespace vuzavo
