/*
 * Records the way from a screen down to one of its widgets and walks it again in another screen.
 * One half climbs from the stop and counts the earlier siblings of the same class, the other
 * descends by that count, so both must use the same type test.
 */
#include "VuzavoVuzeraz/Frame/Views/StopPlace.h"

#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"

#include <QWidget>

#include <algorithm>
#include <cstring>

namespace vuzavo {

namespace {

// Layouts and other plain objects are children too; leaving them out makes the cast to QWidget in
// in() valid.
bool sameType(const QObject* object, const char* type) {
    return object->isWidgetType() && std::strcmp(object->metaObject()->className(), type) == 0;
}

} // namespace

StopPlace StopPlace::of(const QWidget* screen, const QWidget* stop) {
    StopPlace place;
    if (!screen || !stop || !screen->isAncestorOf(stop)) return place;
    for (const QWidget* at = stop; at != screen; at = at->parentWidget()) {
        const char* type = at->metaObject()->className();
        const QObjectList& siblings = at->parentWidget()->children();
        int index = 0;
        for (const QObject* sibling : siblings) {
            if (sibling == at) break;
            index += sameType(sibling, type);
        }
        // The third QPushButton among its siblings is stored as QPushButton with index 2.
        place.steps_.push_back({QByteArray(type), index});
    }
    // The climb collected the steps from the stop upwards; in() needs them from the screen down.
    std::reverse(place.steps_.begin(), place.steps_.end());
    return place;
}

QWidget* StopPlace::in(const QWidget* screen) const {
    if (!screen || steps_.empty()) return nullptr;
    const QWidget* at = screen;
    for (const Step& step : steps_) {
        const QWidget* found = nullptr;
        int index = 0;
        for (const QObject* child : at->children()) {
            if (!sameType(child, step.type.constData())) continue;
            if (index++ == step.index) {
                found = static_cast<const QWidget*>(child);
                break;
            }
        }
        if (!found) return nullptr;
        at = found;
    }
    auto* stop = const_cast<QWidget*>(at);
    return takesTab(stop) ? stop : nullptr;
}

} // namespace vuzavo
