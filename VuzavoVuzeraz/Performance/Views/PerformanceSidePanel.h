#pragma once

#include <QWidget>

namespace vuzavo {

class PerformanceModel;

// The panel beside the sections: what the shown section is about, the health issues with their
// levels, and the section's action (run the selected tasks, rescan or show login items, pause or
// resume the live list, check again).
class PerformanceSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;
    explicit PerformanceSidePanel(PerformanceModel& model, QWidget* parent = nullptr);
    void refresh();
    // The action button's title key and whether it can be pressed, for tests.
    QString actionKey() const;
    bool actionEnabled() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PerformanceModel& model_;
    class GlowButton* action_;
    class QuietButton* secondary_;
};

} // namespace vuzavo
