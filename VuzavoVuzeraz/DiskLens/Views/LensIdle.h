#pragma once

#include <QWidget>

namespace vuzavo {

class DiskLensModel;
class MiniDaziru;

// Before the first scan: the guide circles and, in their middle, the chosen volume's symbol and
// name over the small swirl.
class LensIdle : public QWidget {
    Q_OBJECT
public:
    explicit LensIdle(DiskLensModel& model, QWidget* parent = nullptr);

    void setRadius(double radius);
    // The symbol of the chosen volume's kind.
    QString symbol() const;
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    DiskLensModel& model_;
    double radius_ = 60;
    MiniDaziru* swirl_;
};

} // namespace vuzavo
