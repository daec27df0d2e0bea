#pragma once

#include "VuzavoVuzeraz/Effects/Views/DebrisOverlay.h"
#include "VuzavoVuzeraz/Shell/Views/FocusReturn.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

class BackdropView;
class CardFramesKey;
class ConfirmPanel;
class DaziruStage;
class DetailPanel;
class PointerState;
class ScanModel;
class SidePanel;
class SidePanelBackdrop;
class VoicePlayer;

// The Cleanup module's screen: the backdrop with the swirl stage on the left and the side panel on
// the right (420 points), the detail panel sliding in over the side panel, the debris flying into
// the swirl while a clean runs and the confirmation on top. It spans the "root" coordinate space
// and tracks the pointer in it. It holds no state of its own.
class CleanupScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double sidePanelWidth = 420;

    CleanupScreen(ScanModel& scan, VoicePlayer& voice, PointerState& pointer, QWidget* parent = nullptr);
    ~CleanupScreen() override;

    // The start of the last shock (monotonic seconds), set by the main view for 1.6 s after a
    // clean.
    void setShockStart(std::optional<double> start);
    const std::optional<double>& shockStart() const { return shockStart_; }

    // The geometry of a screen of the given size.
    struct Geometry {
        double stageWidth = 0;
        QPointF centre;
        double reach = 0;
        double eyeRadius = 0;
    };
    static Geometry geometry(QSizeF size);

    // One source per cleaning target that has a frame: the frame kept inside the card list, the
    // burst at 0.25 s + 0.62 × duration × index / targets, the target's weights.
    static std::vector<DebrisSource> debrisSources(const std::vector<std::string>& targets,
                                                   const std::map<std::string, QRectF>& frames, double duration,
                                                   const std::map<std::string, std::vector<double>>& bursts);
    std::vector<DebrisSource> debrisSources() const;

    // Where the cards report their frames (the side panel hands it to its cards).
    CardFramesKey& frameReports() const { return *frameReports_; }
    // The frames the cards reported last, by category id, and the card list's under "__list", in
    // this screen's coordinates. New reports are not taken while a clean runs, so the debris
    // starts where the cards were when it began.
    const std::map<std::string, QRectF>& cardFrames() const { return cardFrames_; }

    DaziruStage* stage() const { return stage_; }
    SidePanel* sidePanel() const { return side_; }
    DetailPanel* detailPanel() const;
    ConfirmPanel* confirmPanel() const;
    DebrisOverlay* debrisOverlay() const { return debris_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void layoutLayers();
    void trackPointer(std::optional<QPointF> global);

    ScanModel& scan_;
    VoicePlayer& voice_;
    PointerState& pointer_;
    CardFramesKey* frameReports_;
    std::map<std::string, QRectF> cardFrames_;
    std::optional<double> shockStart_;
    BackdropView* backdrop_;
    DaziruStage* stage_;
    SidePanelBackdrop* sideBackdrop_;
    SidePanel* side_;
    QPointer<DetailPanel> detail_;
    QPointer<DebrisOverlay> debris_;
    QPointer<ConfirmPanel> confirm_;
    // Where the focus was when the confirmation opened; it goes back there when it closes.
    FocusReturn focusBeforeDetail_;
    FocusReturn focusBeforeConfirm_;
    QPointer<QObject> trackedWindow_;
};

} // namespace vuzavo
