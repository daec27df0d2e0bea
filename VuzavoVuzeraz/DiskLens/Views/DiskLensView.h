#pragma once

#include <QWidget>

#include <vector>

class QPainter;
class QSocketNotifier;

namespace vuzavo {

class BackdropView;
class Chip;
class DiskLensModel;
class Ease;
class Spring;
class LensConfirmSheet;
class LensEmptyTrashSheet;
class LensResultSheet;
class LensSidePanel;
class LensSunburst;
class LensVolumeList;
class QuietButton;
class VoicePlayer;

// The Disk Lens screen: top bar (volume button, rescan, breadcrumbs), the sunburst, the status
// line and the floating volume picker on the left; the side panel on the right; the removal veil
// and the three sheets over everything. Mounts and unmounts refresh the volume list.
class DiskLensView : public QWidget {
    Q_OBJECT
public:
    // The voice player is the shared one of the panels' voice toggles; none shows the voice on.
    explicit DiskLensView(DiskLensModel& model, VoicePlayer* voice = nullptr, QWidget* parent = nullptr);
    ~DiskLensView() override;

    DiskLensModel& model() const { return model_; }
    LensSunburst* sunburst() const { return sunburst_; }
    LensSidePanel* sidePanel() const { return side_; }
    QWidget* picker() const { return picker_; }
    // The volume button over the chart ("Home ▾"), which opens the picker.
    QWidget* volumeButton() const { return volumeButton_; }
    QuietButton* rescanButton() const { return rescan_; }
    const std::vector<Chip*>& crumbs() const { return crumbs_; }
    LensConfirmSheet* confirmSheet() const { return confirm_; }
    LensEmptyTrashSheet* emptyTrashSheet() const { return emptyTrash_; }
    LensResultSheet* resultSheet() const { return result_; }
    // What the status line shows.
    QString statusText() const;
    QRectF volumeButtonRect() const;
    // Ends every running transition of the screen at once (review pictures and tests).
    void finishTransitions();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void place();
    void followPicker();
    void settlePicker();
    void rebuildCrumbs(bool animate);
    void placeCrumbs();
    void watchMounts();
    void paintVolumeButton(QPainter& painter);
    void paintDecor(QPainter& painter);

    DiskLensModel& model_;
    QWidget* chartArea_;
    BackdropView* backdrop_;
    QWidget* decor_;
    QWidget* volumeButton_;
    QuietButton* rescan_;
    QWidget* crumbBar_;
    std::vector<Chip*> crumbs_;
    std::vector<const void*> crumbNodes_;
    Ease* crumbScroll_; // the crumbs' offset, eased to keep the deepest in view
    LensSunburst* sunburst_;
    QWidget* catcher_;
    QWidget* picker_;
    LensVolumeList* pickerList_;
    Spring* pickerMotion_; // 0 closed ... 1 open: the picker's fade and growth, the chevron's turn
    bool pickerWanted_ = false;
    LensSidePanel* side_;
    QWidget* veil_;
    LensConfirmSheet* confirm_ = nullptr;
    LensEmptyTrashSheet* emptyTrash_ = nullptr;
    LensResultSheet* result_ = nullptr;
    QSocketNotifier* mounts_ = nullptr;
    int mountsFile_ = -1;
};

} // namespace vuzavo
