#pragma once

#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"

namespace vuzavo {

struct NetworkSample;

// The network card: the download and upload rates, one row each.
class NetworkCard : public MonitorCard {
    Q_OBJECT
public:
    explicit NetworkCard(QWidget* parent = nullptr);
    void set(const NetworkSample& network);

    QString downText() const;
    QString upText() const;

private:
    class RateRow;
    RateRow* down_;
    RateRow* up_;
};

} // namespace vuzavo
