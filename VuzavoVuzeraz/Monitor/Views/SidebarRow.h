#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorSection.h"

#include <QAbstractButton>

namespace vuzavo {

// One section in the detail window's sidebar: its symbol, title and live value, 44 points high,
// filled with the spectrum while selected and faintly while the pointer is over it.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarRow(MonitorSection section, QWidget* parent = nullptr);

    MonitorSection section() const { return section_; }
    QString value() const { return value_; }
    bool isSelected() const { return selected_; }
    // Redraws only when something changed (values are never animated).
    void setValue(const QString& value);
    void setSelected(bool selected);

    QSize sizeHint() const override { return {166, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MonitorSection section_;
    QString value_;
    bool selected_ = false;
    bool hovering_ = false;
};

} // namespace vuzavo
