#pragma once

#include "VuzavoVuzeraz/Performance/PerformanceTypes.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

class QStackedWidget;

namespace vuzavo {

class BackdropView;
class PerformanceConsumersList;
class PerformanceHealthGrid;
class PerformanceLaunchList;
class PerformanceModel;
class PerformanceRunStage;
class PerformanceSheet;
class PerformanceSidePanel;
class PerformanceTaskList;
class PerformanceToolbar;

// The Performance screen: the toolbar with the section tabs over the section's list, the side
// panel, and above everything the layers the model holds: the run confirmation, the run stage,
// the run result, the removal and the quit confirmations, stacked in that order. Showing the
// screen starts the model's load (once per process).
class PerformanceView : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceView(PerformanceModel& model, QWidget* parent = nullptr);

    PerformanceModel& model() const { return model_; }
    PerformanceToolbar* toolbar() const { return toolbar_; }
    PerformanceSidePanel* sidePanel() const { return side_; }
    PerformanceTaskList* taskList() const { return tasks_; }
    PerformanceLaunchList* launchList() const { return launch_; }
    PerformanceConsumersList* consumersList() const { return consumers_; }
    PerformanceHealthGrid* healthGrid() const { return health_; }
    // The overlays shown, bottom to top.
    std::vector<QWidget*> overlays() const;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();
    void syncOverlays();
    // What the screen shows of a health reading: the cards' figures, verdicts and bars (to a
    // thousandth, finer than a bar's pixels) and the issues they raise.
    struct HealthLook {
        std::vector<PerformanceHealthCard> cards;
        std::vector<PerformanceIssue> issues;
        bool operator==(const HealthLook&) const = default;
    };
    HealthLook healthLook() const;

    PerformanceModel& model_;
    QWidget* content_;
    BackdropView* backdrop_;
    PerformanceToolbar* toolbar_;
    QStackedWidget* sections_;
    PerformanceTaskList* tasks_;
    PerformanceLaunchList* launch_;
    PerformanceConsumersList* consumers_;
    PerformanceHealthGrid* health_;
    PerformanceSidePanel* side_;
    // run confirmation, run stage, result, removal, quit
    std::array<QPointer<QWidget>, 5> layers_;
    HealthLook healthLook_;
};

} // namespace vuzavo
