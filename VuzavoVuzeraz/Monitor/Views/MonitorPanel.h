#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorActions.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vuzavo {

class MonitorModel;

// The tray monitor's panel as it stands for now: the live values, the metric the tray shows,
// the Trash flow and the panel's actions, in plain widgets. Follows the model's changes.
class MonitorPanel : public QWidget {
    Q_OBJECT
public:
    MonitorPanel(MonitorModel& model, MonitorActions actions, QWidget* parent = nullptr);

signals:
    // Hidden: closed, or a popup dismissed by a click elsewhere.
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    MonitorModel& model_;
    MonitorActions actions_;
    QLabel* values_ = nullptr;
    QLabel* trashText_ = nullptr;
    QPushButton* trashButton_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::vector<QPushButton*> metricButtons_;
};

} // namespace vuzavo
