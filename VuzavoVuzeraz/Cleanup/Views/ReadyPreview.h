#pragma once

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QStringList>
#include <QWidget>

class QPainter;

namespace vuzavo {

// What a scan will look at, before anything is measured: one row per cleanup section with its
// symbol, its title and the symbols of the catalogue's categories in it (at most nine). It reads
// the catalogue only, so it looks the same before every scan.
class ReadyPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    static constexpr int rowSpacing = 8;
    static constexpr int topPadding = 8;
    static constexpr int stripLimit = 9;

    explicit ReadyPreview(QWidget* parent = nullptr);

    // The sections' raw values, in the order shown.
    static QStringList sections();
    // The category symbols shown for a section (raw value), in catalogue order.
    static QStringList strip(const QString& section);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintRows(QPainter& p);

    // The rows never change at a size: drawn once, then copied whenever what lies over or under
    // them repaints.
    paint::WidgetPicture picture_;
};

} // namespace vuzavo
