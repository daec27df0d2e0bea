#pragma once

#include <QWidget>

namespace vuzavo {

// The thin upright line between groups of chips in a chip row.
class ClutterChipDivider : public QWidget {
    Q_OBJECT
public:
    explicit ClutterChipDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vuzavo
