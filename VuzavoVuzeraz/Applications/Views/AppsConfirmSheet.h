#pragma once

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QString>
#include <QStringList>

class QLabel;
class QScrollArea;

#include <cstdint>
#include <vector>

namespace vuzavo {

class TrashNotice;

class OfferedFolderRow;
class ValueLabel;

class GlowButton;
class QuietButton;
class WarningRow;

// The confirmation of an uninstall, reset or orphan clean-up: every plan with its application,
// the bundle when it goes and each leftover with its size, the total, a warning naming the
// applications that are quit first and one about items that need administrator rights.
class AppsConfirmSheet : public ModuleSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 540;
    // Three applications, each with its bundle and settings, cache and data.
    static constexpr double maxPlanHeight = 3 * (39 + 4 * 24);

    AppsConfirmSheet(QWidget* host, AppsModel& model, std::vector<AppsPlanEntry> entries);

    // The plan box's list: 39 points per entry and 24 per path row, at most 405 points.
    static double planHeight(const std::vector<AppsPlanEntry>& entries);
    // The path rows of one entry: the bundle (when it goes) with the entries and icons that go
    // with it, then each leftover.
    static int pathRows(const AppsPlanEntry& entry);
    // The figure of an entry's head: what goes to the Trash (nothing when its application
    // cannot be moved, as nothing of it goes then; a row that needs an administrator stays).
    static std::int64_t entryTotal(const AppsPlanEntry& entry);
    // The sum of every entry's rows.
    static std::int64_t total(const std::vector<AppsPlanEntry>& entries);
    // One line per application that cannot be moved (why, and that nothing of it goes), then one
    // per item that stays while its application goes.
    static QStringList cannotMoveNotes(const std::vector<AppsPlanEntry>& entries);
    // One line per home program of which only its launcher or its file goes: what stays, and why.
    static QStringList keptNotes(const std::vector<AppsPlanEntry>& entries);
    // The folder offered with an entry's program, as its row names it ("Also move ~/opt/stuff to
    // the Trash"), and what the row says it holds ("It holds bin, lib and README: 3 files,
    // 2.1 MB. …"); empty without an offer.
    static QString offeredTitle(const AppsPlanEntry& entry);
    static QString offeredDetail(const AppsPlanEntry& entry);
    // The sentence that says why the entry's application cannot go, and where.
    static QString cannotMoveNote(const AppsPlanEntry& entry);
    // Whether anything would be removed at all.
    static bool offersAnything(const std::vector<AppsPlanEntry>& entries);
    static QStringList runningTitles(const std::vector<AppsPlanEntry>& entries);
    static bool needsAdmin(const std::vector<AppsPlanEntry>& entries);
    // What removes each application that its own tool removes (the package manager, Flatpak,
    // snap), with the administrator prompt where one comes, one line per entry in plan order.
    static QStringList toolNotes(const std::vector<AppsPlanEntry>& entries);
    // The words beside an application its own tool removes, listed by its name.
    static QString toolRowKey(daziru::uninstall::AppSource source);
    // What each installer removes apart from the Trash, one line per installer in the order the
    // package manager, Flatpak, snap: "and the package manager removes VLC, 655 KB".
    static QStringList toolApart(const std::vector<AppsPlanEntry>& entries);
    const std::vector<QLabel*>& apartLines() const { return aparts_; }
    // The symbol drawn in place of an entry's icon: the dashed application for the orphan
    // clean-up, which has none; empty when the entry has an icon.
    static QString entrySymbol(const AppsPlanEntry& entry);

    const std::vector<AppsPlanEntry>& entries() const { return entries_; }
    WarningRow* runningWarning() const { return running_; }
    WarningRow* adminWarning() const { return admin_; }
    const std::vector<WarningRow*>& toolWarnings() const { return tools_; }
    const std::vector<WarningRow*>& cannotMoveWarnings() const { return cannotMove_; }
    const std::vector<WarningRow*>& keptWarnings() const { return kept_; }
    // One row per entry whose program has a folder offered, in plan order.
    const std::vector<OfferedFolderRow*>& offeredRows() const { return offered_; }
    QString message() const { return message_; }
    TrashNotice* notice() const { return notice_; }
    GlowButton* confirmButton() const { return confirm_; }
    QuietButton* cancelButton() const { return cancel_; }

private:
    // The notes of what stays and why, as the entries are now.
    void refreshNotes();

    AppsModel& model_;
    std::vector<AppsPlanEntry> entries_;
    WarningRow* running_ = nullptr;
    WarningRow* admin_ = nullptr;
    std::vector<WarningRow*> tools_;
    std::vector<WarningRow*> cannotMove_;
    std::vector<WarningRow*> kept_;
    QWidget* notes_ = nullptr;
    std::vector<OfferedFolderRow*> offered_;
    QScrollArea* plan_ = nullptr;
    ValueLabel* totalText_ = nullptr;
    std::vector<QLabel*> aparts_;
    QString message_;
    TrashNotice* notice_ = nullptr;
    GlowButton* confirm_;
    QuietButton* cancel_;
};

} // namespace vuzavo
