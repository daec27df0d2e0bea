/*
 * Keeps rectangles by key, converts widget geometry into the coordinates of one root widget, and
 * signals only when a report or a withdrawal alters the map.
 */
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"

#include <QWidget>

namespace vuzavo {

CardFramesKey::CardFramesKey(QObject* parent) : QObject(parent) {}

void CardFramesKey::merge(Frames& into, const Frames& next) {
    for (const auto& [key, frame] : next) {
        into[key] = frame;
    }
}

void CardFramesKey::setRoot(QWidget* root) { root_ = root; }

QRectF CardFramesKey::frameIn(const QWidget* widget, const QWidget* root) {
    if (!widget) {
        return {};
    }
    if (!root) {
        root = widget->window();
    }
    if (root == widget) {
        return QRectF(QPointF(0, 0), QSizeF(widget->size()));
    }
    QPointF origin;
    // mapTo() requires its target to be an ancestor of the widget, hence the test before it is
    // used.
    if (root->isAncestorOf(widget)) {
        origin = widget->mapTo(root, QPointF(0, 0));
    } else {
        // Not below root (a panel laid over the screen): through the screen's coordinates.
        origin = root->mapFromGlobal(widget->mapToGlobal(QPointF(0, 0)));
    }
    return QRectF(origin, QSizeF(widget->size()));
}

QRectF CardFramesKey::frameOf(const QWidget* widget) const { return frameIn(widget, root_); }

void CardFramesKey::report(const std::string& key, const QRectF& frame) {
    auto found = frames_.find(key);
    // A frame reported again unchanged stops here, so changed() does not fire for it.
    if (found != frames_.end() && found->second == frame) {
        return;
    }
    frames_[key] = frame;
    emit changed();
}

void CardFramesKey::withdraw(const std::string& key) {
    // erase() returns 0 for an unknown key, so withdrawing twice stays silent.
    if (frames_.erase(key) > 0) {
        emit changed();
    }
}

} // namespace vuzavo
