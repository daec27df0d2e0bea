/*
 * Turns key presses on a line of widgets into focus moves. The object is an event filter on every
 * member and holds the members by weak pointer, so a destroyed widget leaves a null entry instead
 * of a dangling one. For each plain key press it builds the list of reachable stops anew, finds
 * the watched widget in it and picks the target by index, so the order of the add() calls decides
 * who is whose neighbour.
 */
#include "VuzavoVuzeraz/Shell/Views/ArrowStrip.h"

#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace vuzavo {

ArrowStrip::ArrowStrip(Axis axis, QObject* parent) : QObject(parent), axis_(axis) {}

void ArrowStrip::add(QWidget* member) {
    // Drops the null entries of destroyed members, so a strip that is refilled without clear()
    // does not grow.
    std::erase_if(members_, [](const QPointer<QWidget>& gone) { return !gone; });
    members_.emplace_back(member);
    member->installEventFilter(this);
}

void ArrowStrip::clear() {
    for (const auto& member : members_)
        if (member) member->removeEventFilter(this);
    members_.clear();
}

std::vector<QWidget*> ArrowStrip::stops() const {
    std::vector<QWidget*> out;
    for (const auto& member : members_) {
        if (member && member->isVisible() && member->isEnabled() && (member->focusPolicy() & Qt::TabFocus))
            out.push_back(member);
    }
    return out;
}

bool ArrowStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys can carry the keypad flag, so it is masked out; with Shift, Ctrl or Alt held the
    // key is left to the member.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return QObject::eventFilter(watched, event);
    const std::vector<QWidget*> all = stops();
    const auto at = std::find(all.begin(), all.end(), watched);
    if (at == all.end()) return QObject::eventFilter(watched, event);
    const long here = long(at - all.begin());
    const long last = long(all.size()) - 1;
    // A strip laid out right to left is drawn in the opposite order.
    const bool mirrored = axis_ == Axis::horizontal && all[std::size_t(here)]->isRightToLeft();
    const int back = axis_ == Axis::horizontal ? (mirrored ? Qt::Key_Right : Qt::Key_Left) : Qt::Key_Up;
    const int forth = axis_ == Axis::horizontal ? (mirrored ? Qt::Key_Left : Qt::Key_Right) : Qt::Key_Down;
    long to = here;
    if (key->key() == back) {
        to = std::max(here - 1, 0L);
    } else if (key->key() == forth) {
        to = std::min(here + 1, last);
    } else if (key->key() == Qt::Key_Home) {
        to = 0;
    } else if (key->key() == Qt::Key_End) {
        to = last;
    } else if (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right && key->key() != Qt::Key_Up &&
               key->key() != Qt::Key_Down) {
        return QObject::eventFilter(watched, event);
    }
    // An arrow across the line, or one that runs into an end, leaves the target unchanged: with
    // three stops, forth on index 2 gives min(3, 2) = 2. The key is still consumed, so neither the
    // member nor its parents act on it.
    if (to != here) all[std::size_t(to)]->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace vuzavo
