#pragma once

#include "VuzavoVuzeraz/Monitor/ThermalSource.h"

#include <QWidget>

#include <functional>
#include <set>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace vuzavo {

// Every temperature sensor by group, under a header that opens and closes the list. Groups of
// seven or more show a summary line (lowest, mean, highest and a range bar) that expands them
// one at a time.
class SensorList : public QWidget {
    Q_OBJECT
public:
    // What the open list shows, top to bottom.
    struct Entry {
        enum class Kind { title, summary, row };
        Kind kind = Kind::row;
        ThermalGroup group = ThermalGroup::other;
        int count = 0;        // title and summary: the group's sensors
        bool expanded = false; // summary
        double low = 0, mean = 0, high = 0; // summary
        ThermalSensor sensor;  // row
        bool operator==(const Entry&) const = default;
    };
    static std::vector<Entry> entries(const ThermalData& thermal, const std::set<ThermalGroup>& expanded);
    static constexpr int collapseFrom = 7;

    explicit SensorList(std::function<void()> toggle, QWidget* parent = nullptr);
    void set(const ThermalData& thermal, bool open);

    bool isOpen() const { return open_; }
    const std::set<ThermalGroup>& expanded() const { return expanded_; }
    // Pressing a group's summary (what its button does).
    void toggleGroup(ThermalGroup group);
    QAbstractButton* header() const { return header_; }
    // The summary buttons shown now, in order.
    std::vector<QAbstractButton*> summaries() const;
    // The sensor rows shown now.
    int rowCount() const;
    // The value text of a row: one fraction digit and " °C".
    static QString valueText(double celsius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    std::function<void()> toggle_;
    QAbstractButton* header_;
    QScrollArea* scroll_;
    QWidget* body_;
    QVBoxLayout* column_;
    ThermalData thermal_;
    bool open_ = false;
    std::set<ThermalGroup> expanded_;
    std::vector<Entry> shown_;
    std::vector<QWidget*> widgets_;
};

} // namespace vuzavo
