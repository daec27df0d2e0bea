#pragma once

#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QTimer;

namespace vuzavo {

class PerformanceModel;

// The lists of the Performance sections: each paints only the cards or rows in view and takes its
// clicks on the painted hit areas. They read the model on every paint.

// The maintenance tasks as cards with a check mark, title, effect and last run; a task that
// cannot run here is dimmed with an "unavailable" badge.
class PerformanceTaskList : public PaintedList {
    Q_OBJECT
public:
    static constexpr double cardHeight = 74;
    static constexpr double spacing = 10;
    explicit PerformanceTaskList(PerformanceModel& model, QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF cardRect(std::size_t index) const;
    PerformanceModel& model_;
};

// Launch agents, daemons and login items: a row each with its kind, state, switch and, for the
// user's own items, a remove button; global rows say they need an administrator. A busy
// indicator stands in for the list until the first scan.
class PerformanceLaunchList : public PaintedList {
    Q_OBJECT
public:
    static constexpr double rowHeight = 58;
    explicit PerformanceLaunchList(PerformanceModel& model, QWidget* parent = nullptr);
    void refresh();
    // Hit areas of a visible row, for tests: its switch and its remove button (empty when none).
    QRectF switchRect(std::size_t index) const;
    QRectF removeRect(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF rowRect(std::size_t index) const;
    PerformanceModel& model_;
};

// The heaviest consumers by processor and by memory, side by side. Sampling runs while the list
// is shown.
class PerformanceConsumersList : public PaintedList {
    Q_OBJECT
public:
    static constexpr double rowHeight = 46;
    explicit PerformanceConsumersList(PerformanceModel& model, QWidget* parent = nullptr);
    void refresh();
    QRectF quitRect(bool memoryColumn, std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF rowRect(bool memoryColumn, std::size_t index) const;
    PerformanceModel& model_;
};

// Disk, memory, swap, battery, thermal state and pending updates as cards in two columns; the
// health is read again every 5 seconds while the grid is shown.
class PerformanceHealthGrid : public PaintedList {
    Q_OBJECT
public:
    static constexpr double cardHeight = 118;
    static constexpr double refreshSeconds = 5;
    explicit PerformanceHealthGrid(PerformanceModel& model, QWidget* parent = nullptr);
    void refresh();
    // The cards shown, by title key.
    std::vector<QString> cardKeys() const;
    bool isRefreshing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PerformanceModel& model_;
    QTimer* timer_;
};

} // namespace vuzavo
