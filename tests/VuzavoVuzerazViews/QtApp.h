#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace vuzavo::testing {

// Sends the events a pointer makes, without a window system.
void hover(QWidget* widget, bool inside);
void click(QWidget* widget, QPoint at);
void pressKey(QWidget* widget, int key);

} // namespace vuzavo::testing
