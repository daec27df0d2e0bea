#include "VuzavoVuzeraz/DiskLens/Views/LensSidePanel.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderPanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensLivePanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumePanel.h"
#include "VuzavoVuzeraz/Effects/Views/SidePanelFader.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

namespace {
// The model finishes a scan in 0.35 s and returns to the volumes in 0.3 s; one length serves both.
constexpr double fadeSeconds = 0.35;
} // namespace

LensSidePanel::LensSidePanel(DiskLensModel& model, VoicePlayer* voice, QWidget* parent)
    : QWidget(parent), model_(model), volume_(new LensVolumePanel(model, voice, this)),
      live_(new LensLivePanel(model, voice, this)), folder_(new LensFolderPanel(model, voice, this)),
      volumeFader_(new SidePanelFader(volume_, fadeSeconds, false)),
      liveFader_(new SidePanelFader(live_, fadeSeconds, false)),
      folderFader_(new SidePanelFader(folder_, fadeSeconds, false)) {
    // Its ground is opaque (paint::sidePanel): what repaints in it never repaints the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&model_, &DiskLensModel::changed, this, &LensSidePanel::refresh);
    refresh();
}

GlowButton* LensSidePanel::scanButton() const { return volume_->scanButton(); }

LensVolumeList* LensSidePanel::volumeList() const { return volume_->volumeList(); }

WarningRow* LensSidePanel::failure() const { return volume_->failure(); }

void LensSidePanel::finishTransitions() {
    volumeFader_->finish();
    liveFader_->finish();
    folderFader_->finish();
}

void LensSidePanel::refresh() {
    const LensPhase phase = model_.phase();
    // Only a change the model animates cross-fades; a scan start or a failure switches at once.
    const bool animate = model_.animation().has_value();
    volumeFader_->setShown(phase == LensPhase::idle || phase == LensPhase::failed, animate);
    liveFader_->setShown(phase == LensPhase::scanning, animate);
    folderFader_->setShown(phase == LensPhase::ready, animate);
}

void LensSidePanel::resizeEvent(QResizeEvent*) {
    const QRect inside = rect().adjusted(1, 0, 0, 0); // the edge line stays uncovered
    volume_->setGeometry(inside);
    live_->setGeometry(inside);
    folder_->setGeometry(inside);
}

void LensSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint::sidePanel(p, QRectF(rect()));
}

} // namespace vuzavo
