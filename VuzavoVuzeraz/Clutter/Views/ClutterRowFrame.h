#pragma once

#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QPainter;
class QWidget;

namespace vuzavo {

class ClutterModel;

// The selectable row of one file or folder in the large-files and downloads lists, 52 points
// high: check mark, picture, name over a line of badges and details, an optional column before
// the size, the size and the reveal button, on card glass that lights up while the item is
// selected or under the pointer. Painted by the list, which routes clicks: the reveal button
// reveals, anywhere else toggles.
struct ClutterRowFrame {
    static constexpr double height = 52;
    static constexpr double radius = 13;
    static constexpr double padding = 12;
    static constexpr double spacing = 10;
    static constexpr double checkSide = 18;
    static constexpr double pictureSide = 34;
    static constexpr double sizeWidth = 70;
    // A name given less room than this would show too little of itself: the column before the
    // size folds away first.
    static constexpr double leastNameWidth = 220;

    // Draws what lies under the name, from the left edge of the rectangle; returns nothing.
    using Second = std::function<void(QPainter&, const QRectF&)>;
    struct Trailing {
        double width = 0; // 0: none
        std::function<void(QPainter&, const QRectF&)> paint;
    };

    // `trailing` is empty when the row is too narrow to keep it beside a useful part of the name.
    struct Layout {
        QRectF check, picture, name, second, trailing, size, reveal;
    };
    // `sizeColumn` grows past the usual width for a size with a note under it.
    static Layout layout(const QRectF& row, double trailingWidth, double sizeColumn = sizeWidth);
    // The size's width with its note: the usual column, or the note's width when it is wider.
    static double sizeWidthFor(const QString& note);

    // The figure, and under it an optional note in the detail text's style.
    struct Size {
        std::int64_t bytes = 0;
        QString note;
    };

    // Selected itself or inside a selected folder.
    static bool isSelected(const ClutterModel& model, const std::string& path);
    static void paint(QPainter& painter, const QRectF& row, const ClutterModel& model, const std::string& path,
                      const Size& size, bool hovering, bool revealHovered, const Second& second,
                      const Trailing& trailing, QWidget* requester);
};

} // namespace vuzavo
