#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorActions.h"

#include <QWidget>

#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace vuzavo {

class BatteryRow;
class CPUCard;
class Chip;
class DiskCard;
class Ease;
class MemoryCard;
class MonitorModel;
class MonitorNote;
class NetworkCard;
class ProcessCard;
class Spring;
class ThermalPanel;
class ThermalRow;
class TrashPanel;

// The tray item's panel: a column of live cards under the brand line (processor, memory, disk,
// network, battery, temperatures, the busiest processes), the four actions, the Trash flow, the
// metric the tray shows and the keep switch; beside it the thermal column while it is open. It
// reads everything from the model and keeps nothing of its own. 356 points wide, 712 with the
// thermal column.
class MonitorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 328;
    static constexpr int margin = 14;
    static constexpr int gap = 12;

    MonitorView(MonitorModel& model, MonitorActions actions, QWidget* parent = nullptr);

    // "59m", "1h 1m", "1d 1h": at most two units, minutes only under an hour, a minute at least.
    static QString uptimeText(double seconds);
    // Whether the thermal row shows: a sensor, a fan or a graphics load is there.
    bool thermalAvailable() const;
    bool thermalPanelShown() const;
    // What this machine does not report (battery, temperatures, fans, graphics load), as the
    // note under the cards says it; empty when everything is there.
    QString absenceText() const;

    // The pieces, for tests and scripted runs.
    CPUCard* cpuCard() const { return cpu_; }
    MemoryCard* memoryCard() const { return memory_; }
    DiskCard* diskCard() const { return disk_; }
    NetworkCard* networkCard() const { return network_; }
    BatteryRow* batteryRow() const { return battery_; }
    ThermalRow* thermalRow() const { return thermalRow_; }
    ThermalPanel* thermalPanel() const { return thermalPanel_; }
    ProcessCard* processCard() const { return processes_; }
    TrashPanel* trashPanel() const { return trash_; }
    const std::vector<Chip*>& chips() const { return chips_; }
    const std::vector<QAbstractButton*>& actionButtons() const { return actionButtons_; }
    QAbstractButton* keepToggle() const { return keep_; }
    // Whether the thermal column or the Trash panel is still coming or going.
    bool isMoving() const;

signals:
    // Hidden: closed, or a popup dismissed by a click elsewhere.
    void hidden();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitWindow();
    void applyThermalReveal();
    void applyTrashReveal();
    void placeThermalPanel();
    static void reveal(QWidget* widget, bool moving, double progress, double startScale);

    MonitorModel& model_;
    MonitorActions actions_;
    QWidget* column_;
    QWidget* header_;
    CPUCard* cpu_;
    MemoryCard* memory_;
    DiskCard* disk_;
    NetworkCard* network_;
    BatteryRow* battery_;
    ThermalRow* thermalRow_;
    MonitorNote* absence_;
    ProcessCard* processes_;
    TrashPanel* trash_;
    QWidget* setting_;
    QAbstractButton* keep_;
    ThermalPanel* thermalPanel_;
    std::vector<Chip*> chips_;
    std::vector<QAbstractButton*> actionButtons_;
    QHBoxLayout* outer_;
    Spring* thermalReveal_; // 0 closed ... 1 open: the trailing padding and the column's opacity
    Ease* trashReveal_;     // 0 gone ... 1 shown: the Trash panel's opacity and scale
    bool panelShown_ = false;
    bool detailsShown_ = false;
    bool trashShown_ = false;
    QSize lastHint_;
};

} // namespace vuzavo
