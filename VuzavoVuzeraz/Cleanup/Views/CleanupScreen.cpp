#include "VuzavoVuzeraz/Cleanup/Views/CleanupScreen.h"

#include "VuzavoVuzeraz/Cleanup/CardPull.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DaziruStage.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Effects/Views/SidePanelBackdrop.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

// Layers go away from inside their own signals (a button of the panel asked for it), so they are
// hidden now and deleted once the event is handled.
void dismiss(QWidget* layer) {
    layer->hide();
    layer->deleteLater();
}

} // namespace

CleanupScreen::CleanupScreen(ScanModel& scan, VoicePlayer& voice, PointerState& pointer, QWidget* parent)
    : QWidget(parent), scan_(scan), voice_(voice), pointer_(pointer), frameReports_(new CardFramesKey(this)), backdrop_(new BackdropView(this)),
      stage_(new DaziruStage(scan, pointer, this)), sideBackdrop_(new SidePanelBackdrop(this)),
      side_(new SidePanel(scan, &voice, &pointer, frameReports_, this)) {
    frameReports_->setRoot(this);
    connect(frameReports_, &CardFramesKey::changed, this, [this] {
        if (scan_.phase() != ScanPhase::cleaning) cardFrames_ = frameReports_->frames();
    });
    stage_->setBackdrop(backdrop_);
    // The stage copies its piece of every composition; the backdrop itself is seen only through
    // the side panel's veil, which lets about half of it through, so it is shown anew after
    // twice the travel (as many colour levels as a bare backdrop changes in one).
    backdrop_->setShownTravel(2 * BackdropView::composeTravel);
    // The main view's pointer state may go before this screen, while its window still hides.
    connect(&pointer_, &QObject::destroyed, this, [this] {
        if (trackedWindow_) trackedWindow_->removeEventFilter(this);
        trackedWindow_ = nullptr;
    });
    connect(&scan_, &ScanModel::changed, this, &CleanupScreen::follow);
    follow();
}

CleanupScreen::~CleanupScreen() {
    if (trackedWindow_) trackedWindow_->removeEventFilter(this);
}

DetailPanel* CleanupScreen::detailPanel() const { return detail_; }

ConfirmPanel* CleanupScreen::confirmPanel() const { return confirm_; }

CleanupScreen::Geometry CleanupScreen::geometry(QSizeF size) {
    Geometry g;
    double w = size.width();
    double h = size.height();
    g.stageWidth = std::max(w - sidePanelWidth, 0.0);
    g.centre = QPointF(g.stageWidth / 2, h / 2);
    g.reach = std::sqrt(w * w + h * h);
    g.eyeRadius = std::max(std::min(g.stageWidth, h), 0.0) * 0.5 * 0.93 * 0.36;
    return g;
}

std::vector<DebrisSource> CleanupScreen::debrisSources(const std::vector<std::string>& targets,
                                                       const std::map<std::string, QRectF>& frames, double duration,
                                                       const std::map<std::string, std::vector<double>>& bursts) {
    std::vector<DebrisSource> sources;
    std::size_t n = targets.size();
    if (n == 0) return sources;
    std::optional<QRectF> list;
    if (auto found = frames.find(CardFramesKey::listKey); found != frames.end()) list = found->second;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& id = targets[i];
        auto found = frames.find(id);
        if (found == frames.end()) continue;
        QRectF r = found->second;
        if (list && list->height() > r.height()) {
            // A card scrolled out of the visible list starts its debris at the list's edge.
            double top = std::min(list->bottom() - r.height(), std::max(r.top(), list->top()));
            r.moveTop(top);
        }
        DebrisSource source;
        source.frame = r;
        source.delay = cardPullTime(i, n, duration);
        if (auto weights = bursts.find(id); weights != bursts.end()) source.weights = weights->second;
        sources.push_back(std::move(source));
    }
    return sources;
}

std::vector<DebrisSource> CleanupScreen::debrisSources() const {
    return debrisSources(scan_.cleaningTargets(), cardFrames_, scan_.cleaningDuration(), scan_.cleaningBursts());
}

void CleanupScreen::setShockStart(std::optional<double> start) {
    // Under reduced motion the ripple never runs.
    shockStart_ = Motion::reduced() ? std::nullopt : start;
    side_->setShock(start);
    // The ripple distorts the background group: the backdrop and the swirl stage.
    ShockRipple ripple{shockStart_, geometry(size()).centre, geometry(size()).reach};
    backdrop_->setRipple(ripple);
    stage_->setRipple(ripple);
}

void CleanupScreen::follow() {
    // The detail panel, while a category's details are open.
    const auto& detailID = scan_.detailID();
    if (detailID && (!detail_ || detail_->categoryID() != *detailID)) {
        if (detail_) {
            dismiss(detail_);
        } else {
            focusBeforeDetail_.remember(nullptr);
        }
        std::string id = *detailID;
        auto* panel = new DetailPanel(scan_, id, this);
        detail_ = panel;
        layoutLayers();
        panel->show();
        panel->raise();
        // A screen made again with the details open (back from another module) is not laid out
        // yet: the panel is simply in its place, as it was when the screen was left.
        if (!Motion::reduced() && isVisible()) {
            // It moves in from the trailing edge.
            auto* slide = new QPropertyAnimation(panel, "pos", panel);
            slide->setDuration(300);
            slide->setEasingCurve(QEasingCurve::OutCubic);
            slide->setStartValue(QPoint(width(), 0));
            slide->setEndValue(panel->pos());
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        }
        panel->setFocus();
    } else if (!detailID && detail_) {
        DetailPanel* panel = detail_;
        detail_ = nullptr;
        // Hiding the panel would hand the focus along the chain; the keyboard goes on from the
        // card whose details were open.
        focusBeforeDetail_.giveBack(panel);
        if (Motion::reduced() || !isVisible()) {
            dismiss(panel);
        } else {
            auto* slide = new QPropertyAnimation(panel, "pos", panel);
            slide->setDuration(250);
            slide->setEasingCurve(QEasingCurve::InCubic);
            slide->setStartValue(panel->pos());
            slide->setEndValue(QPoint(width(), 0));
            connect(slide, &QAbstractAnimation::finished, panel, &QObject::deleteLater);
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }

    // The debris, while a clean runs.
    bool debris = scan_.phase() == ScanPhase::cleaning && scan_.cleaningStart() && !Motion::reduced();
    if (debris && !debris_) {
        auto* overlay = new DebrisOverlay(this);
        Geometry g = geometry(size());
        overlay->configure(*scan_.cleaningStart(), debrisSources(), g.centre, g.eyeRadius);
        debris_ = overlay;
        layoutLayers();
        overlay->show();
    } else if (!debris && debris_) {
        dismiss(debris_);
        debris_ = nullptr;
    }

    // The confirmation on top.
    if (scan_.isConfirming()) {
        if (!confirm_) {
            // Made again as the module is shown again, it goes back to Clean, not to the rail.
            focusBeforeConfirm_.remember(nullptr, this);
            focusBeforeConfirm_.setFallback(side_->button());
            confirm_ = new ConfirmPanel(scan_, this);
            confirm_->show();
        }
        confirm_->raise();
    } else if (confirm_) {
        // Hiding the panel would hand the focus to the next widget in the chain (the rail's first
        // button); a keyboard user goes on from where the confirmation was opened.
        focusBeforeConfirm_.giveBack(confirm_);
        dismiss(confirm_);
        confirm_ = nullptr;
    }
    if (debris_) debris_->raise();
    if (confirm_) confirm_->raise();
}

void CleanupScreen::layoutLayers() {
    Geometry g = geometry(size());
    backdrop_->setGeometry(rect());
    int stageWidth = int(std::lround(g.stageWidth));
    stage_->setGeometry(QRect(0, 0, stageWidth, height()));
    sideBackdrop_->setGeometry(QRect(stageWidth, 0, int(sidePanelWidth), height()));
    int panelX = width() - int(sidePanelWidth);
    side_->setGeometry(QRect(panelX, 0, int(sidePanelWidth), height()));
    if (detail_) detail_->setGeometry(QRect(panelX, 0, int(sidePanelWidth), height()));
    if (debris_) {
        debris_->setGeometry(rect());
        debris_->configure(debris_->start(), debris_->sources(), g.centre, g.eyeRadius);
    }
}

void CleanupScreen::resizeEvent(QResizeEvent*) { layoutLayers(); }

void CleanupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every pointer move over the window reaches its window handle, whichever widget is under it.
    QWindow* handle = window()->windowHandle();
    if (handle && trackedWindow_ != handle) {
        if (trackedWindow_) trackedWindow_->removeEventFilter(this);
        handle->installEventFilter(this);
        trackedWindow_ = handle;
    }
}

bool CleanupScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == trackedWindow_) {
        switch (event->type()) {
        case QEvent::MouseMove:
            trackPointer(static_cast<QMouseEvent*>(event)->globalPosition());
            break;
        case QEvent::Enter:
            trackPointer(static_cast<QEnterEvent*>(event)->globalPosition());
            break;
        case QEvent::Leave:
        // A hidden window, or one blocked by a modal one, is sent no Leave when the pointer
        // goes: the pointer is forgotten at once rather than tilting the stage on.
        case QEvent::Hide:
        case QEvent::WindowBlocked:
            trackPointer(std::nullopt);
            break;
        default:
            break;
        }
    }
    return false;
}

void CleanupScreen::trackPointer(std::optional<QPointF> global) {
    if (!isVisible() || !global) {
        pointer_.setLocation(std::nullopt);
        return;
    }
    QPointF local = mapFromGlobal(*global);
    if (rect().contains(local.toPoint())) {
        pointer_.setLocation(local);
    } else {
        pointer_.setLocation(std::nullopt);
    }
}

} // namespace vuzavo
