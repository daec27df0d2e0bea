/*
 * Keeps a screen of hero, side panel and up to three sheets in step with one model. Each change
 * signal leads to refresh(), which updates the two fixed parts, creates or removes sheets to match
 * the model's draft and result, and then refreshes the draft's sheets. Showing the view starts the
 * model and hiding it makes the model leave.
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesView.h"

#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesHero.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSheets.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSidePanel.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"

namespace vuzavo {

DrivesView::DrivesView(DrivesModel& model, QWidget* parent)
    : QWidget(parent), model_(model), hero_(new DrivesHero(model, this)), side_(new DrivesSidePanel(model, this)) {
    connect(&model_, &DrivesModel::changed, this, &DrivesView::refresh);
    refresh();
}

// A shown view deleted gets no hide event of its own.
DrivesView::~DrivesView() { model_.leave(); }

// The casts hold because syncSheets() puts only this type into each pointer; with no sheet the
// result is null.
DrivesFormatSheet* DrivesView::formatSheet() const { return static_cast<DrivesFormatSheet*>(format_.data()); }
DrivesEraseSheet* DrivesView::eraseSheet() const { return static_cast<DrivesEraseSheet*>(erase_.data()); }
DrivesFormatResultSheet* DrivesView::resultSheet() const {
    return static_cast<DrivesFormatResultSheet*>(result_.data());
}

void DrivesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.start();
}

// Destroying the view calls leave() as well, so it can run twice in a row.
void DrivesView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.leave();
}

void DrivesView::resizeEvent(QResizeEvent*) {
    // A window narrower than the panel leaves the hero a width of 0, not a negative one.
    const int heroWidth = std::max(0, width() - DrivesSidePanel::panelWidth);
    hero_->setGeometry(0, 0, heroWidth, height());
    side_->setGeometry(heroWidth, 0, DrivesSidePanel::panelWidth, height());
}

void DrivesView::refresh() {
    hero_->refresh();
    side_->refresh();
    // Runs before the lookups below, so that a sheet just made is refreshed too.
    syncSheets();
    if (auto* sheet = formatSheet()) sheet->refresh();
    if (auto* sheet = eraseSheet()) sheet->refresh();
}

void DrivesView::syncSheets() {
    const LayerTransition sheet = LayerTransition::sheet(Motion::reduced());
    const auto& draft = model_.draft();
    syncLayer(
        format_, draft && !draft->isConfirming,
        [&] {
            auto* made = new DrivesFormatSheet(this, model_);
            made->setOpener(side_->formatButton());
            return made;
        },
        sheet);
    syncLayer(
        erase_, draft && draft->isConfirming,
        [&] {
            auto* made = new DrivesEraseSheet(this, model_);
            made->setOpener(side_->formatButton());
            return made;
        },
        sheet);
    // Read before the sync, which may fill result_; afterwards a new sheet could not be told from
    // an old one.
    const bool hadResult = bool(result_);
    syncLayer(
        result_, model_.formatResult().has_value(),
        [&] { return new DrivesFormatResultSheet(this, model_, *model_.formatResult()); }, sheet);
    // The result lies above the format or erase sheet.
    if (result_ && (!hadResult || format_ || erase_)) result_->raise();
}

} // namespace vuzavo
