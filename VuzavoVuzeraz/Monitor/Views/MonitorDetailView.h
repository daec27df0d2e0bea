#pragma once

#include "VuzavoVuzeraz/Monitor/DetailData.h"
#include "VuzavoVuzeraz/Monitor/MonitorSection.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QStackedWidget;

namespace vuzavo {

class Chip;
class DetailPage;
class MonitorDetailState;
class MonitorModel;
class PaintedWidget;
class SidebarRow;

// The detail window's content: a sidebar of the sections with a live value each, and a column
// with the chosen section's header, the range chips and its page. The histories are cut to the
// range once per sample (or range change) and handed to the page shown; hidden pages wait.
class MonitorDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<double, 3> ranges = {60, 300, 600};

    // `hover`: the charts' crosshair preset (DAZIRU_CHART_HOVER).
    MonitorDetailView(MonitorModel& model, MonitorDetailState& state, std::optional<double> hover = std::nullopt,
                      QWidget* parent = nullptr);
    ~MonitorDetailView() override;

    const DetailData& data() const { return data_; }
    // The page of a section, made when first shown (null before).
    DetailPage* page(MonitorSection section) const;
    SidebarRow* row(MonitorSection section) const;
    Chip* chip(double seconds) const;
    // How many times the histories were cut (once per sample or range change).
    int cuts() const { return cuts_; }

    // Cuts the histories afresh and brings the sidebar and the shown page up to date.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DetailPage* makePage(MonitorSection section);

    MonitorModel& model_;
    MonitorDetailState& state_;
    std::optional<double> hover_;
    DetailData data_;
    int cuts_ = 0;
    std::array<SidebarRow*, 7> rows_{};
    std::array<DetailPage*, 7> pages_{};
    std::array<Chip*, 3> chips_{};
    PaintedWidget* header_;
    QStackedWidget* stack_;
};

} // namespace vuzavo
