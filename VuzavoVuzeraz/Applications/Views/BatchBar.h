#pragma once

#include <QWidget>

namespace vuzavo {

class AppsModel;
class CircleButton;
class GlowButton;

// The floating bar under the collection while applications are checked: the icons of the first
// five, what uninstalling all of them moves to the Trash, a clear button and the button that asks
// to uninstall them, drawn disabled when every one of them is locked where it lies.
// On a narrow bar the button gives up its spare width, then the icons and the total give way, so
// nothing lies over the clear button.
class BatchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 68;
    static constexpr int shownIcons = 5;

    explicit BatchBar(AppsModel& model, QWidget* parent = nullptr);

    // What uninstalling the checked applications moves to the Trash, as the confirmation counts
    // it (an unmeasured size counting 0), worked out at the latest refresh.
    std::int64_t total() const { return total_; }
    // The icons drawn: the first five checked applications, fewer where the bar is narrow.
    int iconCount() const;
    // Whether the total is drawn (a narrow bar leaves it out).
    bool showsTotal() const { return showsTotal_; }
    GlowButton* uninstallButton() const { return uninstall_; }
    CircleButton* clearButton() const { return clear_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBar();

    AppsModel& model_;
    CircleButton* clear_;
    GlowButton* uninstall_;
    int icons_ = 0;
    std::int64_t total_ = 0;
    bool showsTotal_ = true;
};

} // namespace vuzavo
