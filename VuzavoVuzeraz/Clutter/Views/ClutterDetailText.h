#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace vuzavo {

// The small grey monospaced line of rows and cards (folder paths, dates), shown verbatim.
struct ClutterDetailText {
    static QFont font();
    static double height();
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, Qt::TextElideMode truncation);
};

} // namespace vuzavo
