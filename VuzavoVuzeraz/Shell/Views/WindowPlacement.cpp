/*
 * Fits a new window into a screen's free area less its frame, and centres it there.
 */
#include "VuzavoVuzeraz/Shell/Views/WindowPlacement.h"

#include <algorithm>

namespace vuzavo::WindowPlacement {

QRect opening(const QRect& available, QSize preferred, QSize least) {
    const QRect room = available.adjusted(borderAllowance, titleBarAllowance, -borderAllowance, 0);
    // `least` is applied last and wins over a smaller room; the offsets below then stop at 0.
    const QSize size = preferred.boundedTo(room.size()).expandedTo(least);
    return {room.left() + std::max(0, (room.width() - size.width()) / 2),
            room.top() + std::max(0, (room.height() - size.height()) / 2), size.width(), size.height()};
}

} // namespace vuzavo::WindowPlacement
