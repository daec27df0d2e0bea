#pragma once

#include "VuzavoVuzeraz/Protection/Views/ProtectionListBase.h"

#include <QPointer>

#include <optional>

class QVariantAnimation;

namespace vuzavo {

// The privacy tab: a Full Disk Access banner when the scan was denied, one banner per running
// browser with its quit button, one card per browser with its profiles and their categories, and
// the system traces card; or the empty state when nothing was found.
class ProtectionPrivacyList : public ProtectionListBase {
    Q_OBJECT
public:
    explicit ProtectionPrivacyList(ProtectionModel& model, QWidget* parent = nullptr);

    bool isEmptyState() const;
    // Where the traces card starts; none without one.
    std::optional<double> tracesTop() const { return tracesTop_; }
    // Follows the model's scroll target once it is set.
    void followScrollTarget();

protected:
    double build(std::vector<Element>& elements, double width) override;

private:
    std::optional<double> tracesTop_;
    QPointer<QVariantAnimation> scrolling_;
};

} // namespace vuzavo
