/*
 * Turns an ordinary widget into a button from outside, through an event filter and an overlay
 * child. The filter tracks hover, focus and the pressed button, and runs the action; the overlay
 * keeps no state and reads the tap's when it paints. Events the filter does not consume go on to
 * the target as usual.
 */
#include "VuzavoVuzeraz/Monitor/Views/DetailTap.h"

#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace vuzavo {

namespace {

// The border and the focus ring, drawn over the card's children; takes no clicks.
class TapOverlay : public QWidget {
public:
    TapOverlay(QWidget* parent, const DetailTap& tap) : QWidget(parent), tap_(tap) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The focus ring shows with either border mode; only the cyan border depends on it.
        const bool focused = tap_.target() && tap_.target()->hasFocus();
        if (!tap_.isHovering() && !focused) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (tap_.isHovering() && tap_.border() == DetailTap::Border::hover)
            paint::strokeInside(p, QRectF(rect()), DetailTap::radius, paint::colour(Theme::cyan, 0.5), 1);
        if (focused) paint::focusRing(p, QRectF(rect()), DetailTap::radius, 2);
    }

private:
    const DetailTap& tap_;
};

} // namespace

// The overlay merely stores the reference to this object here, as action_ and border_ are not yet
// initialised at that point.
DetailTap::DetailTap(QWidget* target, std::function<void()> action, Border border)
    : QObject(target), target_(target), overlay_(new TapOverlay(target, *this)), action_(std::move(action)),
      border_(border) {
    target_->setAttribute(Qt::WA_Hover);
    target_->setFocusPolicy(Qt::TabFocus);
    target_->setCursor(Qt::PointingHandCursor);
    overlay_->setGeometry(target_->rect());
    overlay_->raise();
    target_->installEventFilter(this);
}

void DetailTap::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    if (border_ == Border::hover) overlay_->update();
    else target_->update();
}

bool DetailTap::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) return false;
    switch (event->type()) {
    case QEvent::Resize:
        overlay_->setGeometry(target_->rect());
        break;
    case QEvent::ChildAdded:
        overlay_->raise(); // stays above children added later
        break;
    case QEvent::Enter:
        setHovering(true);
        break;
    case QEvent::Leave:
        setHovering(false);
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        overlay_->update();
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        // Remembered so that a release counts only after a press on this same target.
        pressed_ = true;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressed_) break;
        pressed_ = false;
        // Letting go outside the card cancels the click. The position is mapped from global
        // coordinates into the target's own before the test.
        if (target_->rect().contains(target_->mapFromGlobal(mouse->globalPosition().toPoint())) && action_) action_();
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // A double click arrives as press, release, double click, release. Since pressed_ is not
        // set here, the last release runs nothing.
        return true; // one click, one action
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Holding the key down runs the action once; its repeats pass on to the target.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
            !key->isAutoRepeat()) {
            if (action_) action_();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

QWidget* opensDetail(QWidget* target, std::function<void()> action) {
    // Not kept here, since the target is its parent and deletes it.
    new DetailTap(target, std::move(action));
    return target;
}

} // namespace vuzavo
