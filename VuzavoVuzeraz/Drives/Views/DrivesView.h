#pragma once

#include <QPointer>
#include <QWidget>

namespace vuzavo {

class DrivesEraseSheet;
class DrivesFormatResultSheet;
class DrivesFormatSheet;
class DrivesHero;
class DrivesModel;
class DrivesSidePanel;

// The Drives screen: the hero with the warp beside the side panel, and over both the format or
// erase sheet while the model holds a draft and the result sheet (above them) while it holds a
// result. Shown, it starts the model (the first time: watching the volumes, listing, the launch
// hooks).
class DrivesView : public QWidget {
    Q_OBJECT
public:
    explicit DrivesView(DrivesModel& model, QWidget* parent = nullptr);
    ~DrivesView() override;

    DrivesModel& model() const { return model_; }
    DrivesHero* hero() const { return hero_; }
    DrivesSidePanel* sidePanel() const { return side_; }
    DrivesFormatSheet* formatSheet() const;
    DrivesEraseSheet* eraseSheet() const;
    DrivesFormatResultSheet* resultSheet() const;

    void refresh();

protected:
    // Shown, the model watches the volumes; hidden (the module left, the window minimised or
    // closed) or gone, it does not.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncSheets();

    DrivesModel& model_;
    DrivesHero* hero_;
    DrivesSidePanel* side_;
    QPointer<QWidget> format_;
    QPointer<QWidget> erase_;
    QPointer<QWidget> result_;
};

} // namespace vuzavo
