#pragma once

#include "VuzavoVuzeraz/Monitor/Views/PanelButton.h"

#include <functional>

namespace vuzavo {

class Ease;

// The wide button of the panel's action grid: a symbol, a title and a rounded ground, the
// prominent one filled with the spectrum. Takes the width it is offered, 34 points high.
class MonitorActionButton : public PanelButton {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 34;

    MonitorActionButton(const QString& titleKey, const QString& symbol, bool prominent, std::function<void()> action,
                        QWidget* parent = nullptr);

    QString titleKey() const { return titleKey_; }
    bool isProminent() const { return prominent_; }
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString titleKey_;
    QString symbol_;
    bool prominent_;
    bool hovering_ = false;
    Ease* hover_; // 0...1, eased over 0.15 s
};

} // namespace vuzavo
