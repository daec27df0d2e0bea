#pragma once

#include "VuzavoVuzeraz/Clutter/Views/ClutterRowFrame.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedRows.h"

#include <cstddef>
#include <functional>
#include <string>

namespace vuzavo {

class ClutterModel;

// A list of row frames that builds and paints only the rows in view, so tens of thousands of
// files scroll freely; a choice repaints only the rows in view whose look it changed. What the
// rows show comes from the tab through `Rows`.
class ClutterRowList : public PaintedList {
    Q_OBJECT
public:
    static constexpr double rowSpacing = 5;
    static constexpr double sidePadding = 24;
    static constexpr double topPadding = 10;
    static constexpr double bottomPadding = 24;

    class Rows {
    public:
        virtual ~Rows() = default;
        virtual std::size_t count() const = 0;
        virtual const std::string& path(std::size_t index) const = 0;
        virtual std::int64_t size(std::size_t index) const = 0;
        // A small line under the size ("0 bytes on disk"); none by default.
        virtual QString sizeNote(std::size_t) const { return {}; }
        virtual void paintSecond(std::size_t index, QPainter& painter, const QRectF& rect) const = 0;
        virtual double trailingWidth(std::size_t) const { return 0; }
        virtual void paintTrailing(std::size_t, QPainter&, const QRectF&) const {}
        // Whether the finder found nothing at all (rather than the filters hiding every row).
        virtual bool nothingFound() const { return false; }
    };

    // `rows` may still be under construction: nothing is read before the first refresh().
    ClutterRowList(ClutterModel& model, const Rows& rows, QWidget* parent = nullptr);

    // The rows or their choices changed: lays them out again and repaints what changed.
    void refresh();
    // Where row `index` lies in the viewport.
    QRectF rowRect(std::size_t index) const;
    // The row under a viewport point, or -1.
    int rowAt(QPointF point) const;
    // Rows painted by the last paint (for tests of the lazy drawing).
    std::size_t paintedRows() const { return painted_; }

    void setRevealer(std::function<void(const QString&)> reveal) { reveal_ = std::move(reveal); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // One per row: Space toggles its mark, Return shows the file in the file manager.
    std::size_t keyStopCount() const override { return rows_.count(); }
    KeyStop keyStop(std::size_t index) const override;

private:
    PaintedRows::Look lookOf(std::size_t index) const;

    ClutterModel& model_;
    const Rows& rows_;
    std::function<void(const QString&)> reveal_;
    std::size_t painted_ = 0;
    PaintedRows looks_;
    std::size_t shownCount_ = 0; // rows at the last refresh
};

} // namespace vuzavo
