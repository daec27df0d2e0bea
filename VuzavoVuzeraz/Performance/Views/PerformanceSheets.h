#pragma once

// moc predefines the GNU macro "linux", a name in the maintenance engine's headers.
#undef linux

#include "DaziruMaintenance/MaintenanceTask.h"
#include "DaziruMaintenance/PrivilegedRunner.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

namespace vuzavo {

class PerformanceModel;

// The Performance module's sheets on ModuleSheet: the run confirmation (520 wide), the result
// (540), the removal (500) and quit (480) confirmations. Each reads the model's pending value when
// it is made; Escape and the backdrop cancel, Return confirms; beside the result nothing happens.
class PerformanceSheet : public ModuleSheet {
    Q_OBJECT
public:
    enum class Kind { runConfirm, result, remove, quit };
    static int widthOf(Kind kind);
    // The result list is as high as its rows (37 points for a header alone, 36 + 6 + 18 per
    // metric line and line of a failure's reason otherwise), up to the limit, past which it scrolls; the limit
    // is the height the sheet has less 344, at least 160.
    static int listLimit(int availableHeight);
    static int resultListHeight(const std::vector<daziru::maintenance::MaintenanceResult>& results, int limit);
    // The metric lines of a result: label, before text (empty when none), after text.
    struct MetricLine {
        QString label, before, after;
    };
    static std::vector<MetricLine> metrics(const daziru::maintenance::MaintenanceResult& result);
    // Why a failed task failed, in the user's words: the command and how it ended (with the first
    // line it printed), or that its tools are missing here. None for any other status.
    static std::optional<QString> failureReason(const daziru::maintenance::MaintenanceResult& result,
                                                daziru::maintenance::CommandTable table);
    // The result's title and symbol: a run with failures says so.
    struct Heading {
        QString symbol, titleKey;
        bool operator==(const Heading&) const = default;
    };
    static Heading resultHeading(const std::vector<daziru::maintenance::MaintenanceResult>& results);

    PerformanceSheet(QWidget* host, PerformanceModel& model, Kind kind);
    Kind kind() const { return kind_; }

private:
    void addButtons(const QString& cancelKey, const QString& actionKey, const QString& symbol, FooterNote note);
    PerformanceModel& model_;
    Kind kind_;
};

// The full-window stage while a maintenance run is under way: black at 0.72 with the swirl in its
// cleaning phase and the "running" caption.
class PerformanceRunStage : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceRunStage(QWidget* host);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* swirl_;
    QWidget* caption_;
};

// Bytes gained by a task, from before and after measurements; the sums saturate before the cap.
std::int64_t freedBytesOf(std::uint64_t freeBefore, std::uint64_t speculativeBefore, std::uint64_t freeAfter,
                          std::uint64_t speculativeAfter);

} // namespace vuzavo
