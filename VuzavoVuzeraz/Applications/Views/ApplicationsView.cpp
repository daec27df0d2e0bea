/*
 * Arranges the Applications screen and keeps its widgets in step with AppsModel. The changed
 * signal runs refresh, which picks the list for the model's mode, lays the parts out and syncs the
 * layers with the pending request, the run and the result the model holds. The view itself keeps
 * only pointers to the open layers, so a new view takes up a request already under way in its
 * constructor.
 */
#include "VuzavoVuzeraz/Applications/Views/ApplicationsView.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/AppsCollection.h"
#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"
#include "VuzavoVuzeraz/Applications/Views/AppsResultSheet.h"
#include "VuzavoVuzeraz/Applications/Views/AppsSidePanel.h"
#include "VuzavoVuzeraz/Applications/Views/AppsToolbar.h"
#include "VuzavoVuzeraz/Applications/Views/BatchBar.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansList.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansSummary.h"
#include "VuzavoVuzeraz/Applications/Views/UninstallStage.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Shell/Views/BusyVeil.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"

#include <QKeyEvent>
#include <QResizeEvent>

namespace vuzavo {

namespace {

constexpr int toolbarSide = 24;
constexpr int toolbarTop = 28;
constexpr int collectionTop = 12;
constexpr int batchSide = 24;
constexpr int batchBottom = 18;

} // namespace

// Creation order sets the stacking, as Qt puts later children above earlier ones: the backdrop
// comes first and lies under the lists, the veil comes last and lies over both the content and the
// side panel. The closing refresh takes up state the model already holds.
ApplicationsView::ApplicationsView(AppsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), content_(new QWidget(this)), backdrop_(new BackdropView(content_)),
      toolbar_(new AppsToolbar(model, content_)), collection_(new AppsCollection(model, content_)),
      orphans_(new OrphansList(model, content_)), batch_(new BatchBar(model, content_)),
      side_(new AppsSidePanel(model, this)), veil_(new BusyVeil(this)) {
    veil_->hide();
    connect(&model_, &AppsModel::changed, this, &ApplicationsView::refresh);
    refresh();
}

AppsConfirmSheet* ApplicationsView::confirmSheet() const { return confirm_; }

UninstallStage* ApplicationsView::stage() const { return stage_; }

AppsResultSheet* ApplicationsView::resultSheet() const { return result_; }

// The function is kept as well as passed on, because result sheets are made later, in refresh, and
// need it then. A sheet already open gets it at once.
void ApplicationsView::setRevealer(std::function<void(const std::string& path)> reveal) {
    reveal_ = std::move(reveal);
    orphans_->setRevealer(reveal_);
    side_->setRevealer(reveal_);
    if (result_) result_->setRevealer(reveal_);
}

void ApplicationsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.loadIfNeeded(true);
}

// Only a bare Escape with a detail open is taken. Other keys go to the base class, which by
// default leaves them unaccepted, so a parent can still act on them.
void ApplicationsView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && model_.focused()) {
        model_.closeDetail();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ApplicationsView::resizeEvent(QResizeEvent*) { layoutContent(); }

// The side panel keeps its fixed width and the content takes the rest, never below zero. With 900
// points of content the toolbar is 900 - 48 = 852 wide; if it then asks for a height of 40, the
// list starts at 28 + 40 + 12 = 80.
void ApplicationsView::layoutContent() {
    const int sideWidth = AppsSidePanel::panelWidth;
    const int contentWidth = std::max(0, width() - sideWidth);
    content_->setGeometry(0, 0, contentWidth, height());
    side_->setGeometry(contentWidth, 0, sideWidth, height());
    backdrop_->setGeometry(content_->rect());
    // The chips wrap for the new width before the toolbar's height is read: one line's height
    // for two lines of chips would put the second under the collection.
    const int toolbarWidth = std::max(0, contentWidth - 2 * toolbarSide);
    const int toolbarHeight = toolbar_->heightFor(toolbarWidth);
    toolbar_->setGeometry(toolbarSide, toolbarTop, toolbarWidth, toolbarHeight);
    const int top = toolbarTop + toolbarHeight + collectionTop;
    const QRect area(0, top, contentWidth, std::max(0, height() - top));
    collection_->setGeometry(area);
    orphans_->setGeometry(area);
    // The bar lies over the bottom of the list, not below it; AppsCollection pads its end further
    // while applications are checked to make up for that.
    batch_->setGeometry(batchSide, height() - batchBottom - BatchBar::barHeight,
                        std::max(0, contentWidth - 2 * batchSide), BatchBar::barHeight);
    veil_->setGeometry(rect());
}

QWidget* ApplicationsView::requestOpener() const {
    const auto& pending = model_.pending();
    if (!pending) return nullptr;
    if (model_.pendingOperation() == AppsOperation::orphans) {
        auto* summary = qobject_cast<OrphansSummary*>(side_->content());
        return summary ? summary->removeButton() : nullptr;
    }
    // The detail asks for its own application alone; the batch bar for the checked ones.
    auto* detail = qobject_cast<AppDetail*>(side_->content());
    // One pending application that matches the open detail is credited to the detail, even when it
    // is also the only one checked.
    if (detail && pending->size() == 1 && pending->front().id == detail->appURL()) {
        if (model_.pendingOperation() == AppsOperation::reset) return detail->resetButton();
        return detail->uninstallButton();
    }
    return batch_->uninstallButton();
}

void ApplicationsView::refresh() {
    const bool apps = model_.mode() == AppsMode::apps;
    collection_->setVisible(apps);
    orphans_->setVisible(!apps);
    batch_->setVisible(apps && !model_.checked().empty());
    if (batch_->isVisible()) batch_->raise();
    layoutContent(); // the toolbar's height follows the mode

    veil_->setVisible(model_.isPreparing());
    if (veil_->isVisible()) veil_->raise();

    // The layers of a request.
    const LayerTransition sheet = LayerTransition::sheet(Motion::reduced());
    // Each maker dereferences an optional of the model, so it may run only while the flag passed
    // beside it is true.
    syncLayer(
        confirm_, model_.pending().has_value(),
        [&] {
            auto* made = new AppsConfirmSheet(this, model_, *model_.pending());
            made->setOpener(requestOpener());
            return made;
        },
        sheet);
    syncLayer(
        stage_, model_.run().has_value(), [&] { return new UninstallStage(this, *model_.run()); },
        LayerTransition::stage());
    // An open stage got its run when it was made, so a changed run is handed to it here instead of
    // building the stage again.
    if (stage_ && stage_->run() != *model_.run()) stage_->setRun(*model_.run());
    syncLayer(
        result_, model_.result().has_value(),
        [&] {
            auto* made = new AppsResultSheet(this, model_, *model_.result());
            if (reveal_) made->setRevealer(reveal_);
            return made;
        },
        sheet);
}

} // namespace vuzavo
