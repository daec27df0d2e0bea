#pragma once

#include "VuzavoVuzeraz/Shell/AppModule.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;

namespace vuzavo {

class AppNavigation;
class FollowingValue;

// The vertical strip on the left of the main window: one button per module in rail order and,
// at the bottom, the button that collapses the rail to icons (68 points wide) or expands it to
// icons with titles (172 points). The selection ring glides from button to button with the
// switch animation; width, titles and chevron follow the toggle animation.
class ModuleRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedWidth = 68;
    static constexpr int expandedWidth = 172;

    explicit ModuleRail(AppNavigation& navigation, QWidget* parent = nullptr);
    ~ModuleRail() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAbstractButton* button(AppModule module) const;
    QAbstractButton* collapseButton() const;
    // Where the selection ring is drawn now (it moves during a switch), in rail coordinates.
    QRectF ringRect() const;
    // Where the ring rests for the current module.
    QRectF ringTarget() const;
    // 0 collapsed to 1 expanded, as animated now.
    double expansion() const;
    // Ends running animations at their targets.
    void finishAnimations();
    // In a window narrower than the modules' layouts need beside the expanded rail (a window
    // manager that gives less than the window's minimum), the rail shows icons only, without
    // its collapse button; the stored choice is kept for wider windows.
    void setNarrow(bool narrow);
    bool isNarrow() const { return narrow_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The first button's top: the full inset where the rail is tall enough, less in a short window.
    double top() const;
    // The room from the first button's top to the bottom edge, at its least.
    double belowTop() const;
    void placeChildren();
    // The ring with its shadow, in whole pixels: what a step of its glide repaints.
    QRect ringPaintArea() const;
    void moduleChanged();
    void railChanged();

    AppNavigation& navigation_;
    std::vector<QAbstractButton*> buttons_;
    QAbstractButton* collapse_ = nullptr;
    QWidget* ring_ = nullptr;
    // Where the ring and its shadow were last drawn, so a move repaints that and no more.
    QRect ringArea_;
    std::unique_ptr<FollowingValue> width_;
    std::unique_ptr<FollowingValue> ringY_;
    bool narrow_ = false;
};

} // namespace vuzavo
