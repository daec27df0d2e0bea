#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace vuzavo::testing {

// Sends the events a pointer makes, without a window system.
void hover(QWidget* widget, bool inside);
void click(QWidget* widget, QPoint at);
void pressKey(QWidget* widget, int key);
// A key typed as the window system brings it: first offered to the shortcuts (a menu's key, the
// menu bar's Alt), then pressed and released on `widget` unless a shortcut took it.
void typeKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The program runs on one 1920 x 1080 screen at 200 % (960 x 540 points), as the suites named
// FullHDAtTwice do: their CTest entry gives the offscreen platform that screen and the scale.
bool onFullHDAtTwice();

} // namespace vuzavo::testing
