#include "VuzavoVuzeraz/Shell/Views/HiddenRelease.h"

#include "DaziruPlatform/FreedMemory.h"

#include <QObject>

namespace vuzavo {

void HiddenRelease::releaseScreen(QObject* screen) {
    if (!screen) return;
    if (auto* part = dynamic_cast<HiddenRelease*>(screen)) part->releaseHidden();
    for (QObject* child : screen->findChildren<QObject*>()) {
        if (auto* part = dynamic_cast<HiddenRelease*>(child)) part->releaseHidden();
    }
    // Window-sized pictures raise the allocator's thresholds once freed, so later ones come from
    // its heap, which keeps freed pages until asked.
    daziru::platform::giveBackFreedMemory();
}

} // namespace vuzavo
