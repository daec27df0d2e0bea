#pragma once

#include "VuzavoVuzeraz/Effects/Views/DebrisOverlay.h"
#include "VuzavoVuzeraz/FullCare/FullCarePhase.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareConfirm.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareStreams.h"
#include "VuzavoVuzeraz/Shell/AppModule.h"
#include "VuzavoVuzeraz/Shell/ScanPhase.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

class BackdropView;
class CleaningReadout;
class DaziruStageCore;
class FullCareModel;
class FullCarePanel;
class PointerState;
class SidePanelBackdrop;
class VoicePlayer;

// The Full Care screen: the backdrop with the swirl stage on the left and the panel of tiles on
// the right (420 points), light streams from every tile into the swirl, debris from the Cleanup
// tile while the combined run cleans, and the confirmation on top. Its own coordinates are the
// "fullcare" space: the tiles' frames are mapped into it and the streams draw in it. It keeps only
// the tiles' frames; everything else is read from the models on every change.
class FullCareView : public QWidget {
    Q_OBJECT
public:
    static constexpr double panelWidth = 420;
    static constexpr double radiusFactor = 0.93;
    static constexpr double eyeFactor = 0.36;
    static constexpr std::size_t debrisWeightLimit = 60;

    FullCareView(FullCareModel& model, const CleaningReadout& cleaning, VoicePlayer* voice, PointerState& pointer,
                 QWidget* parent = nullptr);
    ~FullCareView() override;

    struct Geometry {
        double stageWidth = 0;
        QPointF centre;
        double radius = 0;
        double reach = 0;
    };
    static Geometry geometry(QSizeF size);

    // Derived values, computed from the models on every call.
    static ScanPhase stagePhase(FullCarePhase phase);
    static std::int64_t readoutBytes(const FullCareModel& model, const CleaningReadout& cleaning);
    // The swirl's caption key: its phase's, but after a run that left findings what the run
    // removed ("freed" or "in the Trash", as `readoutBytes` counts it).
    static QString readoutCaption(const FullCareModel& model);
    static double progress(const FullCareModel& model, const CleaningReadout& cleaning);
    static std::vector<StreamSource> streams(const FullCareModel& model, const std::map<AppModule, QRectF>& frames);
    static std::vector<double> debrisWeights(const std::map<std::string, std::vector<double>>& bursts);

    // The start of the main view's shock ripple (monotonic seconds); none under reduced motion.
    void setShockStart(std::optional<double> start);

    const std::map<AppModule, QRectF>& frames() const { return frames_; }
    FullCarePanel* panel() const { return panel_; }
    FullCareStreams* streamsLayer() const { return streams_; }
    DaziruStageCore* stage() const { return stage_; }
    FullCareConfirm* confirm() const { return confirm_; }
    DebrisOverlay* debris() const { return debris_; }
    FullCareModel& model() const { return model_; }

    // Reads the models again.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void collectFrames();
    void layoutLayers();
    void setPointer(std::optional<QPointF> global);

    FullCareModel& model_;
    const CleaningReadout& cleaning_;
    PointerState& pointer_;
    std::map<AppModule, QRectF> frames_;
    BackdropView* backdrop_;
    DaziruStageCore* stage_;
    SidePanelBackdrop* sideBackdrop_;
    FullCareStreams* streams_;
    FullCarePanel* panel_;
    QPointer<DebrisOverlay> debris_;
    QPointer<FullCareConfirm> confirm_;
    QPointer<QObject> window_;
};

} // namespace vuzavo
