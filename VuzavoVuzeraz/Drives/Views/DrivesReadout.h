#pragma once

#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"

#include <QWidget>

namespace vuzavo {

class CountingText;
class DrivesModel;
class Spinner;

// The words and numbers in the middle of the warp, by stage: the selected drive's symbol and
// name (a spinner while the first list loads), the live rate of a speed test with its phase, the
// measured write and read rates, and the erase percentage (a pulsing eraser until the erase
// reports one). Reads the model when painted; takes no clicks.
class DrivesReadout : public QWidget {
    Q_OBJECT
public:
    explicit DrivesReadout(DrivesModel& model, QWidget* parent = nullptr);

    // Follows the model (the spinner's place, the pulse's frames).
    void refresh();
    // What is written, line by line, for tests and the accessible description.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintContent(QPainter& painter);
    void paintIdle(QPainter& painter);
    void paintSpeed(QPainter& painter);
    void paintResult(QPainter& painter);
    void paintFormatting(QPainter& painter);
    void valueLine(QPainter& painter, double top, const QString& symbol, const QString& key,
                   const CountingText& number, const QColor& tint);
    bool rolling() const;

    DrivesModel& model_;
    Spinner* spinner_;
    class FrameTicker* pulse_;
    drivespaint::PaintCache cache_;
    // The numbers, each rolling its changed digits into place.
    CountingText* speed_;
    CountingText* write_;
    CountingText* read_;
    CountingText* percent_;
    DrivesStage shownStage_ = DrivesStage::idle;
};

} // namespace vuzavo
