#pragma once

#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"

#include <vector>

namespace vuzavo {

struct ProcessSample;

// The three busiest processes, each with a meter and its share of one processor; empty rows
// keep the card's height when fewer run.
class ProcessCard : public MonitorCard {
    Q_OBJECT
public:
    explicit ProcessCard(QWidget* parent = nullptr);
    void set(const std::vector<ProcessSample>& processes);

    // The three rows shown: the first three processes, then empty rows (no name, 0).
    static std::vector<ProcessSample> rows(const std::vector<ProcessSample>& processes);

private:
    class Rows;
    Rows* rows_;
};

} // namespace vuzavo
