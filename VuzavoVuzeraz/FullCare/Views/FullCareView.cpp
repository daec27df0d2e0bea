/*
 * Turns the state of a combined run into one screen: a central stage on the left, a side panel of
 * tiles on the right, and effect layers that join the two. Signals from the model lead to
 * refresh(), which hands phase, bytes, progress and stream sources to the layers; static functions
 * work those values out from the model and the cleaning readout. The tile frames kept in frames_
 * place the streams and the debris, so collectFrames() has to run after a layout and starts a
 * refresh when they have moved. Pointer positions take a separate path, from an event filter on
 * the window's handle into the shared PointerState.
 */
#include "VuzavoVuzeraz/FullCare/Views/FullCareView.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Effects/Views/SidePanelBackdrop.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareConfirm.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCarePanel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareTile.h"
#include "VuzavoVuzeraz/Shell/CleaningReadout.h"
#include "VuzavoVuzeraz/Shell/RemovedFigure.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vuzavo {

namespace {

// The swirl, whose caption after a run that left findings names what the run removed.
class FullCareStage : public DaziruStageCore {
public:
    FullCareStage(const FullCareModel& model, PointerState& pointer, QWidget* parent)
        : DaziruStageCore(pointer, parent), model_(model) {}
    // The model's own caption applies only while the asked phase is the one the model is in; for
    // another phase the general key is used, since the run's figures say nothing about it.
    QString captionKey(ScanPhase phase) const override {
        return phase == FullCareView::stagePhase(model_.phase()) ? FullCareView::readoutCaption(model_)
                                                                 : readoutKey(phase);
    }

private:
    const FullCareModel& model_;
};

// A run's figure as the side panel splits it: what went to the Trash is not freed yet.
RemovedFigure runFigure(const FullCareModel& model) {
    const FullCareRunResult total = model.runTotal();
    return RemovedFigure::of(total.freed, total.trashed);
}

} // namespace

FullCareView::FullCareView(FullCareModel& model, const CleaningReadout& cleaning, VoicePlayer* voice,
                           PointerState& pointer, QWidget* parent)
    : QWidget(parent), model_(model), cleaning_(cleaning), pointer_(pointer), backdrop_(new BackdropView(this)),
      stage_(new FullCareStage(model, pointer, this)), sideBackdrop_(new SidePanelBackdrop(this)),
      streams_(new FullCareStreams(this)), panel_(new FullCarePanel(model, voice, this)) {
    stage_->setBackdrop(backdrop_);
    // As on the Cleanup screen: the stage copies every composition, and the backdrop is seen
    // elsewhere only through the side panel's veil, so it is shown anew after twice the travel
    // (each showing repaints the whole panel above it).
    backdrop_->setShownTravel(2 * BackdropView::composeTravel);
    for (FullCareTile* tile : panel_->tiles())
        connect(tile, &FullCareTile::frameChanged, this, &FullCareView::collectFrames);
    connect(&model_, &FullCareModel::changed, this, &FullCareView::refresh);
    connect(&model_, &FullCareModel::contributorChanged, this, &FullCareView::refresh);
    // The event filter writes to pointer_, so it has to go when that object dies. Clearing window_
    // also keeps the destructor from removing the filter a second time.
    connect(&pointer_, &QObject::destroyed, this, [this] {
        if (window_) window_->removeEventFilter(this);
        window_ = nullptr;
    });
    // frames_ is still empty here, so this first pass sets phase, figures and panel but yields no
    // stream sources; those follow once the tiles are laid out.
    refresh();
}

FullCareView::~FullCareView() {
    if (window_) window_->removeEventFilter(this);
}

// MARK: Derived values

FullCareView::Geometry FullCareView::geometry(QSizeF size) {
    Geometry g;
    g.stageWidth = std::max(0.0, size.width() - panelWidth);
    g.centre = QPointF(g.stageWidth / 2, size.height() / 2);
    g.radius = std::max(0.0, std::min(g.stageWidth, size.height())) / 2 * radiusFactor;
    g.reach = std::hypot(size.width(), size.height());
    return g;
}

ScanPhase FullCareView::stagePhase(FullCarePhase phase) {
    switch (phase) {
    case FullCarePhase::ready:
        return ScanPhase::ready;
    case FullCarePhase::scanning:
        return ScanPhase::scanning;
    case FullCarePhase::result:
        return ScanPhase::done;
    case FullCarePhase::running:
        return ScanPhase::cleaning;
    case FullCarePhase::done:
        return ScanPhase::clean;
    }
    // Reached only by a value outside the enumeration, as each named phase returns above.
    return ScanPhase::ready;
}

std::int64_t FullCareView::readoutBytes(const FullCareModel& model, const CleaningReadout& cleaning) {
    switch (model.phase()) {
    case FullCarePhase::scanning:
        return model.foundBytes();
    case FullCarePhase::result:
        return model.safeBytes();
    case FullCarePhase::running:
        return cleaning.cleaningRemaining();
    case FullCarePhase::done:
        // Goes with readoutCaption(): both test findingsLeft() and both read runFigure(), so the
        // number and the words under it describe the same amount. Change them together.
        return model.findingsLeft().empty() ? 0 : runFigure(model).bytes;
    case FullCarePhase::ready:
        return 0;
    }
    return 0;
}

QString FullCareView::readoutCaption(const FullCareModel& model) {
    const ScanPhase phase = stagePhase(model.phase());
    // "All clean" only when nothing the scan found is left.
    if (phase != ScanPhase::clean || model.findingsLeft().empty()) return DaziruStageCore::readoutKey(phase);
    return runFigure(model).captionKey == std::string_view("summary.trashed") ? QStringLiteral("readout.trashed")
                                                                               : QStringLiteral("readout.freed");
}

// The share from 0 to 1 depends on the phase. While scanning it is the mean over the contributors:
// a finished one counts 1, an unfinished cleanup counts its real progress and any other unfinished
// one a fixed 0.3. With four contributors, two finished, cleanup at 0.5 and one other still going,
// that is (1 + 1 + 0.5 + 0.3) / 4 = 0.7.
double FullCareView::progress(const FullCareModel& model, const CleaningReadout& cleaning) {
    switch (model.phase()) {
    case FullCarePhase::scanning: {
        const auto& contributors = model.contributors();
        if (contributors.empty()) return 0;
        double sum = 0;
        for (const FullCareContributor* contributor : contributors) {
            const AppModule module = contributor->fullCareModule();
            if (model.state(module).isFinished()) {
                sum += 1;
            } else {
                sum += module == AppModule::cleanup ? cleaning.progress() : 0.3;
            }
        }
        return sum / double(contributors.size());
    }
    case FullCarePhase::result: {
        const std::int64_t found = model.foundBytes();
        // The safe part of what was found: 50 of 200 bytes gives 0.25. The test for zero avoids a
        // division by zero when the scan found nothing.
        return found > 0 ? std::min(1.0, double(model.safeBytes()) / double(found)) : 0;
    }
    case FullCarePhase::running:
        return cleaning.progress();
    case FullCarePhase::ready:
    case FullCarePhase::done:
        return 0;
    }
    return 0;
}

// Each stream starts at the middle of its tile's left edge: a tile at left 700, top 100 and 92
// high gives (700, 146). A contributor without a known frame is left out, so the result may be
// shorter than the list of contributors.
std::vector<StreamSource> FullCareView::streams(const FullCareModel& model, const std::map<AppModule, QRectF>& frames) {
    std::vector<StreamSource> sources;
    for (const FullCareContributor* contributor : model.contributors()) {
        const AppModule module = contributor->fullCareModule();
        auto frame = frames.find(module);
        if (frame == frames.end()) continue;
        const FullCareState state = model.state(module);
        double intensity = 0;
        switch (model.phase()) {
        case FullCarePhase::ready:
            intensity = 0;
            break;
        case FullCarePhase::scanning:
            intensity = state.kind == FullCareState::Kind::scanning ? 1 : 0.38;
            break;
        case FullCarePhase::result:
            intensity = state.isFinished() && state.finding.isSomething() ? 0.24 : 0.07;
            break;
        case FullCarePhase::running:
            // Either test keeps the stream strong: safe bytes still counted for the module, or a
            // result already recorded for it.
            intensity = model.safeBytes(*contributor) >= 1 || model.results().count(module) ? 0.6 : 0.1;
            break;
        case FullCarePhase::done:
            intensity = 0.07;
            break;
        }
        sources.push_back({QPointF(frame->second.left(), frame->second.center().y()), contributor->fullCareTint(),
                           intensity});
    }
    return sources;
}

// Merges the lists of all bursts, dropping their ids, and sorts from large to small before
// cutting, so the limit discards the smallest weights. Lists {3, 9} and {5} become 9, 5, 3.
std::vector<double> FullCareView::debrisWeights(const std::map<std::string, std::vector<double>>& bursts) {
    std::vector<double> weights;
    for (const auto& [id, list] : bursts) weights.insert(weights.end(), list.begin(), list.end());
    std::sort(weights.begin(), weights.end(), std::greater<>());
    if (weights.size() > debrisWeightLimit) weights.resize(debrisWeightLimit);
    return weights;
}

// MARK: Layers

void FullCareView::setShockStart(std::optional<double> start) {
    const Geometry g = geometry(size());
    // Backdrop and stage take the same ripple unconverted because both have their origin at the
    // view's top left corner. With reduced motion the start is empty, as it is when no shock is
    // given.
    ShockRipple ripple{Motion::reduced() ? std::nullopt : start, g.centre, g.reach};
    backdrop_->setRipple(ripple);
    stage_->setRipple(ripple);
}

// Safe to repeat: it sets every layer from the current model and creates or removes the debris and
// the confirmation only when their condition has changed.
void FullCareView::refresh() {
    panel_->refresh();
    stage_->setPhase(stagePhase(model_.phase()));
    stage_->setBytes(readoutBytes(model_, cleaning_));
    stage_->setProgress(progress(model_, cleaning_));
    const Geometry g = geometry(size());
    const bool over = model_.phase() == FullCarePhase::result || model_.phase() == FullCarePhase::done;
    streams_->setResting(over);
    streams_->setSources(streams(model_, frames_), g.centre, g.radius);

    // The debris, while the combined run cleans with the Cleanup tile in view.
    auto cleanupFrame = frames_.find(AppModule::cleanup);
    // The conditions also guard the block below, which dereferences both cleaningStart() and
    // cleanupFrame.
    const bool debris = model_.phase() == FullCarePhase::running && cleaning_.cleaningStart() && !Motion::reduced() &&
                        cleanupFrame != frames_.end();
    if (debris && !debris_) {
        auto* overlay = new DebrisOverlay(this);
        DebrisSource source{cleanupFrame->second, 0.25, debrisWeights(cleaning_.cleaningBursts())};
        overlay->configure(*cleaning_.cleaningStart(), {source}, g.centre, eyeFactor * g.radius);
        overlay->setGeometry(rect());
        debris_ = overlay;
        overlay->show();
    } else if (!debris && debris_) {
        // Hidden at once, because deleteLater() waits for the event loop.
        debris_->hide();
        debris_->deleteLater();
        debris_ = nullptr;
    }

    syncLayer(
        confirm_, model_.isConfirming(),
        [this] {
            auto* made = new FullCareConfirm(model_, this);
            made->setOpener(panel_->button());
            return made;
        },
        LayerTransition::sheet(Motion::reduced()));
    if (debris_) debris_->raise();
    // Raised last, so the confirmation lies above the debris as well.
    if (confirm_) confirm_->raise();
}

void FullCareView::collectFrames() {
    std::map<AppModule, QRectF> frames;
    for (FullCareTile* tile : panel_->tiles()) {
        if (tile->size().isEmpty()) continue; // not laid out yet
        frames[tile->contributor().fullCareModule()] = QRectF(tile->mapTo(this, QPoint(0, 0)), QSizeF(tile->size()));
    }
    // Ends the loop between the two functions: a refresh may move tiles, whose frameChanged leads
    // back here, and unchanged frames stop it.
    if (frames == frames_) return;
    frames_ = std::move(frames);
    refresh();
}

void FullCareView::layoutLayers() {
    const Geometry g = geometry(size());
    backdrop_->setGeometry(rect());
    const int stageWidth = int(std::lround(g.stageWidth));
    stage_->setGeometry(QRect(0, 0, stageWidth, height()));
    sideBackdrop_->setGeometry(QRect(stageWidth, 0, int(panelWidth), height()));
    streams_->setGeometry(rect());
    panel_->setGeometry(QRect(width() - int(panelWidth), 0, int(panelWidth), height()));
    if (debris_) {
        debris_->setGeometry(rect());
        // The overlay gets its own start and sources back, so a resize changes its centre and
        // radius without starting the debris anew.
        debris_->configure(debris_->start(), debris_->sources(), g.centre, eyeFactor * g.radius);
    }
    panel_->raise();
    collectFrames();
    // collectFrames() refreshes only when a tile has moved, yet the streams need the new centre
    // and radius even if none has.
    refresh();
}

void FullCareView::resizeEvent(QResizeEvent*) { layoutLayers(); }

void FullCareView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    collectFrames();
    // The pointer over any part of the window reaches the window's handle.
    QWindow* handle = window()->windowHandle();
    // The handle may still be null, and it differs once the view has moved to another window; the
    // filter then leaves the old handle first, so only one window feeds the pointer.
    if (handle && window_ != handle) {
        if (window_) window_->removeEventFilter(this);
        handle->installEventFilter(this);
        window_ = handle;
    }
}

bool FullCareView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        setPointer(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::Enter:
        setPointer(static_cast<QEnterEvent*>(event)->globalPosition());
        break;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::WindowBlocked:
        setPointer(std::nullopt);
        break;
    default:
        break;
    }
    // False lets the event go on to the window, as the filter only watches.
    return false;
}

// An empty location means the pointer is not over this view. That covers a hidden view and a
// position outside its bounds, since the filter sees movement over the whole window.
void FullCareView::setPointer(std::optional<QPointF> global) {
    std::optional<QPointF> local;
    if (isVisible() && global) {
        const QPointF p = mapFromGlobal(*global);
        if (rect().contains(p.toPoint())) local = p;
    }
    pointer_.setLocation(local);
}

} // namespace vuzavo
