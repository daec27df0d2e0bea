#pragma once

#include "VuzavoVuzeraz/Monitor/DetailPages.h"

#include <QWidget>

#include <vector>

namespace vuzavo {

// Fan speed against processor temperature over the window: one dot per sample, older ones
// fading, the newest large and white. Both axes fit the data.
class FanCurve : public QWidget {
    Q_OBJECT
public:
    explicit FanCurve(QWidget* parent = nullptr);
    void setPoints(std::vector<DetailPages::FanPoint> points);
    const std::vector<DetailPages::FanPoint>& points() const { return points_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<DetailPages::FanPoint> points_;
};

} // namespace vuzavo
