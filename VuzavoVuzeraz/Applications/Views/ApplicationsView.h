#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace vuzavo {

class AppsCollection;
class AppsConfirmSheet;
class AppsModel;
class AppsResultSheet;
class AppsSidePanel;
class AppsToolbar;
class BatchBar;
class OrphansList;
class UninstallStage;

// The Applications screen: the toolbar over the application collection (or the orphan list in
// orphans mode) with the batch bar while applications are checked, the side panel, and over it
// all the layers of a request: the veil while it is prepared, the confirmation sheet, the removal
// stage and the result sheet. Showing it starts the catalogue load once per process.
class ApplicationsView : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationsView(AppsModel& model, QWidget* parent = nullptr);

    AppsModel& model() const { return model_; }
    AppsToolbar* toolbar() const { return toolbar_; }
    AppsCollection* collection() const { return collection_; }
    OrphansList* orphansList() const { return orphans_; }
    BatchBar* batchBar() const { return batch_; }
    AppsSidePanel* sidePanel() const { return side_; }
    QWidget* veil() const { return veil_; }
    AppsConfirmSheet* confirmSheet() const;
    UninstallStage* stage() const;
    AppsResultSheet* resultSheet() const;

    // How the panels' reveal buttons show an item; the file manager by default.
    void setRevealer(std::function<void(const std::string& path)> reveal);

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Escape, from the grid or the detail, closes an open detail.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutContent();
    // The button a pending request was asked from, for a confirmation made again as the screen
    // is shown again to give the keyboard back to.
    QWidget* requestOpener() const;

    AppsModel& model_;
    QWidget* content_;
    QWidget* backdrop_;
    AppsToolbar* toolbar_;
    AppsCollection* collection_;
    OrphansList* orphans_;
    BatchBar* batch_;
    AppsSidePanel* side_;
    QWidget* veil_;
    QPointer<AppsConfirmSheet> confirm_;
    QPointer<UninstallStage> stage_;
    QPointer<AppsResultSheet> result_;
    std::function<void(const std::string&)> reveal_;
};

} // namespace vuzavo
