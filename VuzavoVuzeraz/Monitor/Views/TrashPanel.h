#pragma once

#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace vuzavo {

class MonitorModel;

// The panel's inline Trash flow, mirroring the model: asks before deleting the Trash's entries for
// good, shows the work, then the freed size or how many entries stayed. Shown while the flow is
// not idle.
class TrashPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 46;

    explicit TrashPanel(MonitorModel& model, QWidget* parent = nullptr);
    void refresh();

    // What the panel says now (empty while working).
    QString message() const { return message_; }
    QString symbol() const { return symbol_; }
    QAbstractButton* deleteButton() const { return delete_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* closeButton() const { return close_; }
    bool isWorking() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MonitorModel& model_;
    QString message_;
    QString symbol_;
    QWidget* messageRow_;
    QWidget* spinner_;
    QAbstractButton* close_;
    QAbstractButton* cancel_;
    QAbstractButton* delete_;
    QWidget* buttons_;
};

} // namespace vuzavo
