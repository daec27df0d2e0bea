#pragma once

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace vuzavo {

class DaziruView;
class GlowButton;
class PerformanceModel;
class Spinner;
class TrashNotice;

// The right-hand column of the Performance screen: the swirl with the number of health issues (a
// check mark without any, a progress indicator before the first reading), the caption and
// headline, one row per issue that leads to the health section, and the section's main button
// (run the selected tasks, rescan the launch items, pause or resume sampling, check again); on the
// launch section the note that removed items go to the Trash.
class PerformanceSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;
    // In a screen narrower than the lists need beside the full panel, the panel gives them room.
    static constexpr int narrowPanelWidth = 300;
    static constexpr int narrowScreenWidth = 800;
    static int widthFor(int screenWidth) { return screenWidth < narrowScreenWidth ? narrowPanelWidth : panelWidth; }
    explicit PerformanceSidePanel(PerformanceModel& model, QWidget* parent = nullptr);
    void refresh();
    // The main button's title key and whether it can be pressed, for tests.
    QString actionKey() const;
    bool actionEnabled() const;
    GlowButton* mainButton() const { return action_; }
    DaziruView* swirl() const { return swirl_; }
    // The issue rows shown, in order.
    std::vector<QWidget*> issueRows() const;
    QString headline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The figure in the swirl's eye with its glow: a check mark, or the number of issues.
    static void paintCentre(QPainter& p, const QRectF& r, std::size_t issues);

    PerformanceModel& model_;
    GlowButton* action_;
    DaziruView* swirl_;
    QWidget* centre_;
    Spinner* reading_;
    QWidget* headline_;
    QWidget* rows_;
    QVBoxLayout* rowLayout_;
    TrashNotice* trash_;
    QWidget* footerSpace_;
    paint::WidgetPicture centreLook_;
};

} // namespace vuzavo
