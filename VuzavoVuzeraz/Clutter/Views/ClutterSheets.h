#pragma once

// The three layers of a clutter removal: the confirmation of the plan, the run stage that counts
// the items while they go, and the result.

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QWidget>

#include <vector>

namespace vuzavo {

class GlowButton;
class MiniDaziru;
class QuietButton;

class ClutterConfirmSheet : public ModuleSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;

    ClutterConfirmSheet(QWidget* host, ClutterModel& model, std::vector<ClutterPlanSection> sections);

    // 24 points per item and 39 per section (header and separator), at most 290.
    static double listHeight(std::size_t items, std::size_t sections);
    double shownListHeight() const { return listHeight_; }
    GlowButton* trashButton() const { return trash_; }
    QuietButton* cancelButton() const { return cancel_; }

private:
    double listHeight_ = 0;
    GlowButton* trash_;
    QuietButton* cancel_;
};

// Covers the screen while the removal runs: the swirl cleaning, "k / total" and the current item.
class ClutterRunStage : public QWidget {
    Q_OBJECT
public:
    ClutterRunStage(QWidget* host, ClutterRunState run);

    void setRun(ClutterRunState run);
    // The number of the item in progress over the total: "1 / 3" ... "3 / 3", "0 / 0".
    static QString counter(const ClutterRunState& run);
    QString counterText() const { return counter(run_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClutterRunState run_;
    QWidget* figure_;
    MiniDaziru* swirl_;
};

class ClutterResultSheet : public ModuleSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;

    // A row of a result section: the item and why it stayed.
    struct Row {
        std::string url;
        QString reason;
    };
    ClutterResultSheet(QWidget* host, ClutterModel& model, ClutterResult result);

    // Rows by path, case-insensitively in the user's collation; equal paths keep their order.
    static std::vector<Row> sorted(std::vector<Row> rows);
    // 31 points per row, at most 124.
    static double listHeight(std::size_t rows);
    static QString refusalKey(daziru::clutter::RemovalRefusal refusal);
    const std::vector<Row>& refusedRows() const { return refused_; }
    const std::vector<Row>& failedRows() const { return failed_; }
    GlowButton* doneButton() const { return done_; }
    void setRevealer(std::function<void(const QString&)> reveal) { reveal_ = std::move(reveal); }

private:
    std::vector<Row> refused_;
    std::vector<Row> failed_;
    GlowButton* done_ = nullptr;
    std::function<void(const QString&)> reveal_;
};

} // namespace vuzavo
