#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensEnvironment.h"

#include <QWidget>

#include <optional>

namespace vuzavo {

class DiskLensModel;

// "12 GB free of 500 GB"; none without both sizes.
struct LensFormat {
    static std::optional<QString> capacity(const LensVolume& volume);
    // The used share for the bar, 0 to 1; none without both sizes or with a total below 1.
    static std::optional<double> usedFraction(const LensVolume& volume);
    static QString symbol(const LensVolume& volume);
    static QString displayName(const LensVolume& volume);
};

// One card per volume (the chosen one marked) and the cross-volumes switch; painted, so a
// refreshed list costs one repaint.
class LensVolumeList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 62;
    static constexpr int spacing = 7;
    static constexpr int toggleHeight = 32;

    explicit LensVolumeList(DiskLensModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QRectF rowRect(std::size_t index) const;
    QRectF toggleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    DiskLensModel& model_;
    QPointF hover_{-1, -1};
};

} // namespace vuzavo
