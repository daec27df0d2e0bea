#pragma once

#include <QWidget>

namespace vuzavo {

class DiskLensModel;
class GlowButton;
class LensFolderPanel;
class LensLivePanel;
class LensVolumeList;
class LensVolumePanel;
class SidePanelFader;
class VoicePlayer;
class WarningRow;

// The right-hand column: the volume panel (idle, failed), the live panel (scanning) or the
// folder panel (ready). A phase change that the model animates cross-fades the panels.
class LensSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;
    // Measures the volume and live panels share: both open with the brand row and a caption.
    static constexpr int side = 22;
    static constexpr int brandTop = 26;
    static constexpr int captionGap = 26;
    static constexpr int captionHeight = 20;
    static constexpr int listGap = 10;

    LensSidePanel(DiskLensModel& model, VoicePlayer* voice, QWidget* parent = nullptr);

    LensVolumePanel* volumePanel() const { return volume_; }
    LensLivePanel* livePanel() const { return live_; }
    LensFolderPanel* folderPanel() const { return folder_; }
    GlowButton* scanButton() const;
    LensVolumeList* volumeList() const;
    WarningRow* failure() const;
    // Ends a running cross-fade at once (review pictures and tests).
    void finishTransitions();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    DiskLensModel& model_;
    LensVolumePanel* volume_;
    LensLivePanel* live_;
    LensFolderPanel* folder_;
    SidePanelFader* volumeFader_;
    SidePanelFader* liveFader_;
    SidePanelFader* folderFader_;
};

} // namespace vuzavo
