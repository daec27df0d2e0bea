#pragma once

#include <QWidget>

namespace vuzavo {

class AppsModel;
class CircleButton;
class GlowButton;

// The floating bar under the collection while applications are checked: the icons of the first
// five, the total size of all of them, a clear button and the button that asks to uninstall them.
class BatchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 68;
    static constexpr int shownIcons = 5;

    explicit BatchBar(AppsModel& model, QWidget* parent = nullptr);

    // The sum of the checked applications' sizes, an unmeasured one counting 0.
    std::int64_t total() const;
    // The icons drawn: the first five checked applications.
    int iconCount() const;
    GlowButton* uninstallButton() const { return uninstall_; }
    CircleButton* clearButton() const { return clear_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AppsModel& model_;
    CircleButton* clear_;
    GlowButton* uninstall_;
};

} // namespace vuzavo
