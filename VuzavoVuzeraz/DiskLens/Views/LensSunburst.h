#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensPainter.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensTooltip.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <set>
#include <utility>

namespace vuzavo {

class FrameTicker;
class LensCenter;
class LensIdle;

// The sunburst of the focused folder: up to five rings around the centre disc, the reveal of a
// fresh layout and the zoom between layouts, hover and selection marks, first-ring labels and
// the tooltip. Shows the live ring while a scan runs and the idle view before the first scan.
// Frames are drawn only during a reveal, a zoom or a scan; at rest one cached picture is shown.
class LensSunburst : public QWidget {
    Q_OBJECT
public:
    explicit LensSunburst(DiskLensModel& model, QWidget* parent = nullptr);
    ~LensSunburst() override;

    double radius() const;
    QPointF centre() const;
    LensGeometry geometry() const { return LensGeometry(radius(), 1); }

    // The ring and the arc under a point of the chart.
    std::pair<std::optional<int>, std::optional<int>> arcIndex(QPointF point) const;
    void pointerMoved(QPointF point);
    void clearHover();
    void clicked(QPointF point);
    std::set<int> selectedArcs(const LensLayout& layout) const;
    LensPainter::Marks marks(const LensLayout& layout) const;
    std::optional<LensTip> tooltip() const;
    // Whether frames are being drawn (a reveal, a zoom or the live ring).
    bool animating() const;

    LensCenter* centerDisc() const { return center_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void modelChanged();
    void place();
    bool interactive() const;
    void paintChart(QPainter& painter);
    void paintResting(QPainter& painter);

    DiskLensModel& model_;
    LensCenter* center_;
    LensIdle* idle_;
    FrameTicker* ticker_;
    struct ShadowKey {
        const daziru::clutter::DiskNode* focus = nullptr;
        std::int64_t total = 0;
        std::size_t arcs = 0;
        QSize size;
        qreal dpr = 1;
        bool operator==(const ShadowKey&) const = default;
    };
    std::optional<ShadowKey> shadowKey_;
    QImage shadow_;
    std::optional<LensPoint> seenPointer_;
    std::optional<LensPoint> seenClick_;
};

} // namespace vuzavo
