#pragma once

#include <QAbstractButton>

namespace vuzavo {

// A plain button of the monitor panel: reached with Tab, the pointing hand over it, and Return or
// Enter press it as Space does. Its face is the subclass's.
class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PanelButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vuzavo
