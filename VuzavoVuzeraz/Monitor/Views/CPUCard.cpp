/*
 * Shows one processor sample as a percentage, a history line and a grid of small per-core lines,
 * stacked in the content area that MonitorCard provides. The three children are built once, and
 * set() gives each its part of every new sample.
 */
#include "VuzavoVuzeraz/Monitor/Views/CPUCard.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/CoreGrid.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorValue.h"
#include "VuzavoVuzeraz/Monitor/Views/Sparkline.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QVBoxLayout>

namespace vuzavo {

// A core's cell spans 30 samples, so a longer history is cut at the cell's left edge.
CPUCard::CPUCard(QWidget* parent)
    : MonitorCard(QStringLiteral("monitor.cpu"), QStringLiteral("cpu.fill"), paint::colour(Theme::cyan), 122, parent),
      value_(new MonitorValue({}, paint::colour(Theme::cyan))), sparkline_(new Sparkline(60)), grid_(new CoreGrid(30)) {
    sparkline_->setFixedHeight(26);
    grid_->setFixedHeight(24);
    content()->addWidget(value_);
    content()->addWidget(sparkline_);
    content()->addWidget(grid_);
}

void CPUCard::set(const CPUSample& cpu, const std::vector<double>& history,
                  const std::vector<std::vector<double>>& cores) {
    value_->setText(MonitorModel::percent(cpu.overall));
    sparkline_->setValues(history);
    grid_->setCores(cores);
}

QString CPUCard::valueText() const { return value_->text(); }

} // namespace vuzavo
