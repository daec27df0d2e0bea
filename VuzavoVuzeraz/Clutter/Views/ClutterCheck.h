#pragma once

#include <QRectF>
#include <QString>

#include <string>

class QPainter;

namespace vuzavo {

class ClutterModel;

// The per-item check mark, or a lock when the rules refuse the item: the last unselected copy of
// a group, or a photo inside a Photos library. It reacts to nothing; the row around it toggles.
struct ClutterCheck {
    // Locked: not selected and not selectable.
    static bool isLocked(const ClutterModel& model, const std::string& path);
    // The lock's tooltip key ("clutter.photosLibrary" or "clutter.lastCopy"); empty without a lock.
    static QString tooltipKey(const ClutterModel& model, const std::string& path);
    // Draws into a square box.
    static void paint(QPainter& painter, const QRectF& box, const ClutterModel& model, const std::string& path);
    static void paintLock(QPainter& painter, const QRectF& box);
};

} // namespace vuzavo
