#pragma once

#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"

#include <QWidget>

namespace vuzavo {

class CountingText;
class DrivesModel;
class Ease;
class FrameTicker;

// The glass card at the bottom of the Drives hero, by stage: the selected drive's last result (or
// how to start), the write and read phases of a running test with their bars and rates, the
// result's speed class with the drive and test size, and the erase with its bar. Reads the model
// when painted; takes no clicks.
class DrivesStatus : public QWidget {
    Q_OBJECT
public:
    static constexpr double maxWidth = 470;

    explicit DrivesStatus(DrivesModel& model, QWidget* parent = nullptr);

    void refresh();
    // The card's height at a width, for the hero's layout.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    // What is written, for tests and the accessible description.
    QStringList lines() const;
    QString idleHint() const;
    // The two phases' bar fractions (write, read) where the bars are heading.
    std::pair<double, double> phaseBars() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintContent(QPainter& painter);
    double contentHeight(double width) const;
    void paintIdle(QPainter& painter, const QRectF& content);
    void paintPhases(QPainter& painter, const QRectF& content);
    void paintResult(QPainter& painter, const QRectF& content);
    void paintFormatting(QPainter& painter, const QRectF& content);
    double small(QPainter& painter, double right, double centreY, const QString& symbol, double value,
                 const QColor& tint);

    DrivesModel& model_;
    FrameTicker* busy_;
    drivespaint::PaintCache cache_;
    // The phases' rates roll their digits; the bars ease to a new fraction in 0.25 s.
    CountingText* writeRate_;
    CountingText* readRate_;
    Ease* writeBar_;
    Ease* readBar_;
    Ease* formatBar_;
    DrivesStage shownStage_ = DrivesStage::idle;
};

} // namespace vuzavo
