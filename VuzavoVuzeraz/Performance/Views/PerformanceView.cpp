#include "VuzavoVuzeraz/Performance/Views/PerformanceView.h"

#include "VuzavoVuzeraz/Performance/PerformanceModel.h"

namespace vuzavo {

PerformanceView::PerformanceView(PerformanceModel& model, QWidget* parent)
    : PlaceholderScreen(AppModule::performance, parent), model_(model) {}

void PerformanceView::showEvent(QShowEvent* event) {
    PlaceholderScreen::showEvent(event);
    model_.loadIfNeeded(true);
}

} // namespace vuzavo
