#pragma once

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QWidget>

namespace vuzavo {

// The background of the right-hand panels: a dark veil, a light wash from the top and a
// spectrum line along the leading edge. 420 points wide.
class SidePanelBackdrop : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 420;

    explicit SidePanelBackdrop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    paint::WidgetPicture veil_;
};

} // namespace vuzavo
