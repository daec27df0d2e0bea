#include "VuzavoVuzeraz/Performance/Views/PerformanceView.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSheets.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSidePanel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceToolbar.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"

#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vuzavo {

namespace {

constexpr int toolbarSide = 24;
constexpr int toolbarTop = 28;
constexpr int sectionTop = 12;

} // namespace

PerformanceView::PerformanceView(PerformanceModel& model, QWidget* parent)
    : QWidget(parent), model_(model), content_(new QWidget(this)), backdrop_(new BackdropView(content_)),
      toolbar_(new PerformanceToolbar(model, content_)), sections_(new QStackedWidget(content_)),
      // The lists are made in their stack before the side panel: Tab reaches a list, then Run.
      tasks_(new PerformanceTaskList(model, sections_)), launch_(new PerformanceLaunchList(model, sections_)),
      consumers_(new PerformanceConsumersList(model, sections_)), health_(new PerformanceHealthGrid(model, sections_)),
      side_(new PerformanceSidePanel(model, this)) {
    sections_->addWidget(tasks_);
    sections_->addWidget(launch_);
    sections_->addWidget(consumers_);
    sections_->addWidget(health_);
    connect(&model_, &PerformanceModel::changed, this, &PerformanceView::refresh);
    refresh();
}

void PerformanceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.loadIfNeeded(true);
}

void PerformanceView::resizeEvent(QResizeEvent*) { layoutContent(); }

void PerformanceView::layoutContent() {
    const int panelWidth = PerformanceSidePanel::widthFor(width());
    const int contentWidth = std::max(0, width() - panelWidth);
    content_->setGeometry(0, 0, contentWidth, height());
    side_->setGeometry(contentWidth, 0, panelWidth, height());
    backdrop_->setGeometry(content_->rect());
    const int toolbarHeight = toolbar_->sizeHint().height();
    toolbar_->setGeometry(toolbarSide, toolbarTop, std::max(0, contentWidth - 2 * toolbarSide), toolbarHeight);
    const int top = toolbarTop + toolbarHeight + sectionTop;
    sections_->setGeometry(0, top, contentWidth, std::max(0, height() - top));
}

PerformanceView::HealthLook PerformanceView::healthLook() const {
    HealthLook look{PerformanceHealthGrid::cards(model_), model_.issues()};
    for (PerformanceHealthCard& card : look.cards)
        if (card.fraction) card.fraction = std::round(*card.fraction * 1000) / 1000;
    return look;
}

void PerformanceView::refresh() {
    // A sample of the heaviest processes changes only their list, and there only the rows whose
    // figures read differently: every sample used to repaint the whole screen every two seconds.
    // Health and issues are not part of a sample, so what the grid showed stays as it was.
    if (model_.publishingSample()) {
        consumers_->showSample();
        return;
    }
    // A health reading repaints only the cards whose figures read differently, and nothing when
    // they all read as before: every reading used to repaint the whole screen (and wake the
    // painter's worker threads with it) every few seconds while the grid showed.
    HealthLook look = healthLook();
    const HealthLook before = std::exchange(healthLook_, look);
    if (model_.publishingHealthReading() && look.issues == before.issues &&
        look.cards.size() == before.cards.size()) {
        for (std::size_t i = 0; i < look.cards.size(); ++i)
            if (!(look.cards[i] == before.cards[i])) health_->repaintCard(i);
        return;
    }
    int index = int(model_.section());
    if (sections_->currentIndex() != index) sections_->setCurrentIndex(index);
    toolbar_->refresh();
    side_->refresh();
    tasks_->refresh();
    launch_->refresh();
    consumers_->refresh();
    health_->refresh();
    layoutContent();
    syncOverlays();
}

void PerformanceView::syncOverlays() {
    const LayerTransition sheet = LayerTransition::sheet(Motion::reduced());
    const bool before[] = {bool(layers_[0]), bool(layers_[1]), bool(layers_[2]), bool(layers_[3]), bool(layers_[4])};
    syncLayer(
        layers_[0], model_.pendingRun().has_value(),
        [&] {
            auto* made = new PerformanceSheet(this, model_, PerformanceSheet::Kind::runConfirm);
            made->setOpener(side_->mainButton());
            return made;
        },
        sheet);
    syncLayer(
        layers_[1], model_.isRunning(), [&] { return new PerformanceRunStage(this); }, LayerTransition::stage());
    syncLayer(
        layers_[2], model_.runResults().has_value(),
        [&] { return new PerformanceSheet(this, model_, PerformanceSheet::Kind::result); }, sheet);
    syncLayer(
        layers_[3], model_.pendingRemoval().has_value(),
        [&] { return new PerformanceSheet(this, model_, PerformanceSheet::Kind::remove); }, sheet);
    syncLayer(
        layers_[4], model_.pendingQuit().has_value(),
        [&] { return new PerformanceSheet(this, model_, PerformanceSheet::Kind::quit); }, sheet);
    // Under a sheet or the run stage the backdrop is seen only through their scrim, which lets
    // less than half of it through: it is shown anew after twice the travel (each showing
    // repaints the whole screen and the layer above it).
    const bool veiled = std::any_of(layers_.begin(), layers_.end(), [](const auto& layer) { return bool(layer); });
    backdrop_->setShownTravel(veiled ? 2 * BackdropView::composeTravel : BackdropView::composeTravel);
    // A layer that came keeps the table's order: later ones above earlier ones.
    bool added = false;
    for (std::size_t i = 0; i < layers_.size(); ++i) added = added || (layers_[i] && !before[i]);
    if (added) {
        for (auto& layer : layers_) {
            if (layer) layer->raise();
        }
    }
}

std::vector<QWidget*> PerformanceView::overlays() const {
    std::vector<QWidget*> shown;
    for (const auto& layer : layers_) {
        if (layer && layer->isVisible()) shown.push_back(layer);
    }
    return shown;
}

} // namespace vuzavo
