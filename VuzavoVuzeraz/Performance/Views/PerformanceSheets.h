#pragma once

// moc predefines the GNU macro "linux", a name in the maintenance engine's headers.
#undef linux

#include "DaziruMaintenance/MaintenanceTask.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace vuzavo {

class PerformanceModel;

// The Performance module's sheets on ModuleSheet: the run confirmation, the result, and the
// removal and quit confirmations. Each reads the model's pending value when it is made; Escape and
// the backdrop cancel, Return confirms.
class PerformanceSheet : public ModuleSheet {
    Q_OBJECT
public:
    enum class Kind { runConfirm, result, remove, quit };
    static constexpr int sheetWidth = 520;
    // The result list is as high as its rows (37 points for a header alone, 36 + 6 + 18 per
    // metric line otherwise), up to this limit, past which it scrolls.
    static constexpr int listLimit = 320;
    static int resultListHeight(const std::vector<daziru::maintenance::MaintenanceResult>& results);
    // The metric lines of a result: label, before text (empty when none), after text.
    struct MetricLine {
        QString label, before, after;
    };
    static std::vector<MetricLine> metrics(const daziru::maintenance::MaintenanceResult& result);

    PerformanceSheet(QWidget* host, PerformanceModel& model, Kind kind);
    Kind kind() const { return kind_; }

private:
    void addButtons(const QString& cancelKey, const QString& actionKey, const QString& symbol);
    PerformanceModel& model_;
    Kind kind_;
};

// The full-window stage while a maintenance run is under way.
class PerformanceRunStage : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceRunStage(QWidget* host);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Bytes gained by a task, from before and after measurements; the sums saturate before the cap.
std::int64_t freedBytesOf(std::uint64_t freeBefore, std::uint64_t speculativeBefore, std::uint64_t freeAfter,
                          std::uint64_t speculativeAfter);

} // namespace vuzavo
