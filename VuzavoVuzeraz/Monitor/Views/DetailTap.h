#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vuzavo {

// Makes a card clickable to open the monitor's detail window: a cyan border while the pointer is
// over it, a click (or Return, Enter or Space while it has the keyboard focus) runs the action.
// The card itself does not change when pressed. Owned by the card.
class DetailTap : public QObject {
    Q_OBJECT
public:
    static constexpr double radius = 14;
    // `none`: no hover border; the target is repainted instead to show its hover its own way.
    enum class Border { hover, none };

    DetailTap(QWidget* target, std::function<void()> action, Border border = Border::hover);

    bool isHovering() const { return hovering_; }
    Border border() const { return border_; }
    QWidget* target() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovering(bool hovering);

    QWidget* target_;
    QWidget* overlay_;
    std::function<void()> action_;
    Border border_;
    bool hovering_ = false;
    bool pressed_ = false;
};

// Decorates `target` with a DetailTap and returns it.
QWidget* opensDetail(QWidget* target, std::function<void()> action);

} // namespace vuzavo
