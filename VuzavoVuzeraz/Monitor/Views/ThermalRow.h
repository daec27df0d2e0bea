#pragma once

#include "VuzavoVuzeraz/Monitor/ThermalSource.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace vuzavo {

class DetailTap;
class MonitorModel;

// The panel's temperature row: the headline temperature, the graphics temperature, the fastest
// fan, and a round button that opens or closes the thermal column. A click elsewhere on the row
// asks for the detail window's temperature page.
class ThermalRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 52;

    ThermalRow(MonitorModel& model, std::function<void()> open, QWidget* parent = nullptr);
    void refresh();

    QAbstractButton* expandButton() const { return expand_; }
    bool isHovering() const;
    // The fan fact: the fastest fan in whole revolutions with digit grouping.
    static QString fanText(const std::vector<ThermalFan>& fans);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MonitorModel& model_;
    QAbstractButton* expand_;
    DetailTap* tap_;
};

} // namespace vuzavo
