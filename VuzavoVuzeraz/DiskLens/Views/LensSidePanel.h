#pragma once

#include <QWidget>

namespace vuzavo {

class DiskLensModel;
class GlowButton;
class LensFolderPanel;
class LensVolumeList;
class QuietButton;
class TrashNotice;
class WarningRow;

// The right-hand column: the volume panel (idle, failed), the live panel (scanning) or the
// folder panel (ready).
class LensSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;

    explicit LensSidePanel(DiskLensModel& model, QWidget* parent = nullptr);

    LensFolderPanel* folderPanel() const { return folder_; }
    GlowButton* scanButton() const { return scan_; }
    LensVolumeList* volumeList() const { return volumes_; }
    WarningRow* failure() const { return failure_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void place();
    void paintLive(QPainter& painter);

    DiskLensModel& model_;
    LensVolumeList* volumes_;
    WarningRow* failure_;
    GlowButton* scan_;
    TrashNotice* notice_;
    GlowButton* scanning_;
    QuietButton* stop_;
    LensFolderPanel* folder_;
};

} // namespace vuzavo
