#pragma once

#include <QRect>
#include <QSize>

namespace vuzavo::WindowPlacement {

// What a window manager puts around a window: a title bar above, a border at each side.
inline constexpr int titleBarAllowance = 38;
inline constexpr int borderAllowance = 10;

// Where a window opens on a screen whose free area is `available`: at `preferred` size, made
// smaller where the area is smaller so that the window and its frame stay inside it (never below
// `least`), centred in it.
QRect opening(const QRect& available, QSize preferred, QSize least);

} // namespace vuzavo::WindowPlacement
