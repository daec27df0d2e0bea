#pragma once

#include <QWidget>

namespace vuzavo {

class BrandRow;
class DiskLensModel;
class GlowButton;
class LensVolumeList;
class TrashNotice;
class VoicePlayer;
class WarningRow;

// The side panel before a scan and after a failed one: the brand row, the volume list, the
// failure warning, the scan button and the Trash notice. Tab reaches the volume list, then Scan.
class LensVolumePanel : public QWidget {
    Q_OBJECT
public:
    LensVolumePanel(DiskLensModel& model, VoicePlayer* voice, QWidget* parent = nullptr);

    GlowButton* scanButton() const { return scan_; }
    LensVolumeList* volumeList() const { return volumes_; }
    WarningRow* failure() const { return failure_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void place();

    DiskLensModel& model_;
    BrandRow* brand_;
    LensVolumeList* volumes_;
    WarningRow* failure_;
    GlowButton* scan_;
    TrashNotice* notice_;
};

} // namespace vuzavo
