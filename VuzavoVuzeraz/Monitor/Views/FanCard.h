#pragma once

#include "VuzavoVuzeraz/Monitor/ThermalSource.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"

#include <vector>

namespace vuzavo {

class FanGlyph;
class FanRow;

// The fans: one row per fan on one common scale, or a note that the machine reports none.
class FanCard : public MonitorCard {
    Q_OBJECT
public:
    explicit FanCard(QWidget* parent = nullptr);
    void set(const std::vector<ThermalFan>& fans);

    const std::vector<FanRow*>& rows() const { return rows_; }
    bool showsFanless() const;

private:
    QWidget* fanless_;
    std::vector<FanRow*> rows_;
};

// One fan: its turning glyph, its name, a meter between its rated minimum and maximum, and its
// speed. 30 points high.
class FanRow : public QWidget {
    Q_OBJECT
public:
    explicit FanRow(QWidget* parent = nullptr);
    void set(const ThermalFan& fan, double limit);
    const ThermalFan& fan() const { return fan_; }
    FanGlyph* glyph() const { return glyph_; }

    // A speed as whole revolutions with the locale's grouping; empty without one.
    static QString rpmText(std::optional<double> rpm);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThermalFan fan_;
    double limit_ = 1;
    FanGlyph* glyph_;
};

} // namespace vuzavo
