#pragma once

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"

#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace vuzavo {

class AccessBanner;
class BackdropView;
class ClutterCompareSheet;
class ClutterConfirmSheet;
class ClutterDownloadsTab;
class ClutterDuplicatesTab;
class ClutterLargeTab;
class ClutterModel;
class ClutterPhotosTab;
class ClutterResultSheet;
class ClutterRunStage;
class ClutterSidePanel;
class ClutterSuggestControl;
class GlowButton;
class SelectAllControl;
class SizeBar;

// The header over the clutter tabs: the tab's symbol and title and, once the tab is ready and
// holds anything, its count and its select-all (large files, downloads) or suggestion control.
class ClutterHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 32;

    explicit ClutterHeader(ClutterModel& model, QWidget* parent = nullptr);

    bool showsControl() const;
    QString countText() const;
    SelectAllControl* selectAll() const { return selectAll_; }
    ClutterSuggestControl* suggest() const { return suggest_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void act(bool select);
    void place();

    ClutterModel& model_;
    SelectAllControl* selectAll_;
    ClutterSuggestControl* suggest_;
};

// Before the first scan: the module's symbol, the access banner while access is missing and the
// scan button.
class ClutterStart : public QWidget {
    Q_OBJECT
public:
    explicit ClutterStart(ClutterModel& model, QWidget* parent = nullptr);

    AccessBanner* banner() const { return banner_; }
    GlowButton* scanButton() const { return scan_; }
    void refresh();

private:
    ClutterModel& model_;
    AccessBanner* banner_;
    GlowButton* scan_;
};

// While the current tab's results are being produced: the pulsing tab symbol, the stage, the
// headline count, a size bar and the item being read.
class ClutterScanning : public QWidget {
    Q_OBJECT
public:
    explicit ClutterScanning(QWidget* parent = nullptr);

    void setProgress(ClutterTab tab, ClutterStage stage, const ClutterProgress& progress);
    QString headline() const { return headline_; }
    QString detail() const { return detail_; }
    double fraction() const;
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double blockTop() const;

    ClutterTab tab_ = ClutterTab::large;
    ClutterStage stage_ = ClutterStage::reading;
    ClutterProgress progress_;
    QString headline_;
    QString detail_;
    SizeBar* bar_;
    QVariantAnimation* pulse_;
};

// The Clutter screen: the tab content over the backdrop beside the side panel, and the compare
// sheet, the confirmation, the run stage and the result over everything, each while the model
// holds its value. Showing the screen starts the first scan (or the photo search a silent scan
// left out).
class ClutterView : public QWidget {
    Q_OBJECT
public:
    explicit ClutterView(ClutterModel& model, QWidget* parent = nullptr);
    ~ClutterView() override;

    ClutterModel& model() const { return model_; }
    ClutterHeader* header() const { return header_; }
    ClutterStart* start() const { return start_; }
    ClutterScanning* scanning() const { return scanning_; }
    ClutterSidePanel* sidePanel() const { return side_; }
    // The widget shown below the header now.
    QWidget* body() const;
    ClutterCompareSheet* compareSheet() const { return compare_; }
    ClutterConfirmSheet* confirmSheet() const { return confirm_; }
    ClutterRunStage* runStage() const { return runStage_; }
    ClutterResultSheet* resultSheet() const { return result_; }

    // Where scripted runs put the main window: x, y points from the screen's top-left corner.
    static QPoint windowOrigin(const QRect& screen, const std::vector<double>& numbers);
    // Only X11 (and Xvfb) let an application move its own window.
    static bool movesWindows(const QString& platform);
    // Moves the main window as a scripted run asks (see ScriptedRun), where the window system
    // lets it.
    static void placeMainWindow(const std::vector<double>& numbers);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void place();
    QWidget* tabView(ClutterTab tab);

    ClutterModel& model_;
    QWidget* content_;
    BackdropView* backdrop_;
    ClutterHeader* header_;
    ClutterStart* start_;
    ClutterScanning* scanning_;
    ClutterLargeTab* large_ = nullptr;
    ClutterDuplicatesTab* duplicates_ = nullptr;
    ClutterPhotosTab* photos_ = nullptr;
    ClutterDownloadsTab* downloads_ = nullptr;
    ClutterSidePanel* side_;
    ClutterCompareSheet* compare_ = nullptr;
    ClutterConfirmSheet* confirm_ = nullptr;
    ClutterRunStage* runStage_ = nullptr;
    ClutterResultSheet* result_ = nullptr;
};

} // namespace vuzavo
