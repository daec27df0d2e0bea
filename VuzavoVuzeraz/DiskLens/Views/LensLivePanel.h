#pragma once

#include <QWidget>

namespace vuzavo {

class BrandRow;
class DiskLensModel;
class GlowButton;
class QuietButton;
class VoicePlayer;

// The side panel during a scan: the brand row, the files counted so far, one card per top-level
// entry of the live readout, the busy scan button and Stop.
class LensLivePanel : public QWidget {
    Q_OBJECT
public:
    LensLivePanel(DiskLensModel& model, VoicePlayer* voice, QWidget* parent = nullptr);

    QuietButton* stopButton() const { return stop_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    DiskLensModel& model_;
    BrandRow* brand_;
    GlowButton* scanning_;
    QuietButton* stop_;
};

} // namespace vuzavo
