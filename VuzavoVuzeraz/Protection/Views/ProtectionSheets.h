#pragma once

#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QWidget>

namespace vuzavo {

class DaziruView;
class GlowButton;
class QuietButton;
class SheetTotal;

// The confirmation of a pending plan: its groups and lines, the privacy total, the warning when
// something is deleted for good, cancel and confirm.
class ProtectionConfirmSheet : public ModuleSheet {
    Q_OBJECT
public:
    ProtectionConfirmSheet(QWidget* host, ProtectionModel& model, ProtectionPending pending);

    const ProtectionPending& pending() const { return pending_; }
    // min(lines × 24 + groups × 39, 290), and whether the natural height is above it.
    static double listHeight(const ProtectionPending& pending);
    static bool overflows(const ProtectionPending& pending);
    bool showsPermanentWarning() const { return pending_.hasPermanent; }
    bool showsTrashNotice() const { return pending_.hasTrash; }
    bool showsTotal() const { return pending_.job == ProtectionJob::privacy; }
    QWidget* rows() const { return rows_; }
    SheetTotal* total() const { return total_; } // privacy plans only

private:
    ProtectionModel& model_;
    ProtectionPending pending_;
    QWidget* rows_ = nullptr;
    SheetTotal* total_ = nullptr;
};

// What the run did: the bytes freed or items removed, refused browsers, kept and failed groups.
class ProtectionResultSheet : public ModuleSheet {
    Q_OBJECT
public:
    ProtectionResultSheet(QWidget* host, ProtectionModel& model, ProtectionResult result);

    const ProtectionResult& result() const { return result_; }
    QString detailText() const;
    // Nothing done, or done in part with how many of the run's groups were not; empty when all was.
    QString warningText() const;
    QString refusedText() const;
    // Entries deleted and no byte freed: the headline counts the entries, not 0 bytes.
    bool onlyEntries() const;
    // The Trash line stands only under what went there; beside entries deleted in place it says
    // that only the Trash's part can be put back.
    bool showsTrashNotice() const { return result_.trashedItems >= 1; }
    QString trashNoticeKey() const;
    // Titles in the kept boxes' order: case-insensitive, stable.
    static std::vector<QString> sortedTitles(std::vector<QString> titles);
    static std::vector<ProtectionFailure> sortedFailures(std::vector<ProtectionFailure> failures);

private:
    ProtectionModel& model_;
    ProtectionResult result_;
};

// The full-window stage while a run works: a dark veil, the cleaning swirl and its caption.
class ProtectionWorkingStage : public QWidget {
    Q_OBJECT
public:
    ProtectionWorkingStage(QWidget* host, ProtectionJob job);
    ProtectionJob job() const { return job_; }
    QString captionKey() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    ProtectionJob job_;
    DaziruView* swirl_;
};

} // namespace vuzavo
