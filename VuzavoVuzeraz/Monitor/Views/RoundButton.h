#pragma once

#include "VuzavoVuzeraz/Monitor/Views/PanelButton.h"

namespace vuzavo {

// A small round button of the panel: a heavy symbol on a circle of white at opacity 0.09; the
// circle is its hit area. The thermal row's expand button turns its chevron while the column is
// open; the Trash panel closes with one.
class RoundButton : public PanelButton {
    Q_OBJECT
public:
    // `diameter` in points; the symbol of `symbolSize` in white at `opacity`; the accessibility
    // label is the localised `labelKey`.
    RoundButton(int diameter, const QString& symbol, double symbolSize, double opacity, const QString& labelKey,
                QWidget* parent = nullptr);

    // Turns the symbol by 180 degrees about its centre.
    void setTurned(bool turned);
    bool isTurned() const { return turned_; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolSize_;
    double opacity_;
    bool turned_ = false;
};

} // namespace vuzavo
