/*
 * Stores the new position before signalling, so receivers read the current one.
 */
#include "VuzavoVuzeraz/Effects/PointerState.h"

namespace vuzavo {

void PointerState::setLocation(std::optional<QPointF> location) {
    if (location == location_) return;
    location_ = location;
    emit locationChanged();
}

} // namespace vuzavo
