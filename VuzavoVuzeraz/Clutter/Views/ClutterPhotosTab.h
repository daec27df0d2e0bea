#pragma once

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace vuzavo {

class Chip;
class ChipRow;

// The marks over a photo: dimmed while selected, the best shot's star and gradient border, the
// selection mark and the Photos-library lock (a small circle on cards, a badge in the compare sheet).
struct ClutterPhotoMarks {
    static void paint(QPainter& painter, const QRectF& rect, const ClutterModel& model, const SimilarPhoto& photo,
                      bool isBest, double corner, bool compact);
};

// The text under a group's best shot: "Best shot" and its reasons, joined with " · ".
QString clutterBestReasons(const SimilarPhotoGroup& group);
QString clutterBestReasonKey(BestShotReason reason);

// The grid of photo cards: as many columns of 250 to 380 points as the width allows, only the
// cards in view painted. A click on a card opens its compare sheet; its button selects the
// group's suggested removals. The keyboard's stops on each card are its photos (Space checks one,
// Return opens the compare sheet), "Select Suggested" and the compare glyph.
class ClutterPhotoGrid : public PaintedList {
    Q_OBJECT
public:
    static constexpr double minColumn = 250;
    static constexpr double maxColumn = 380;
    static constexpr double spacing = 12;
    static constexpr double cardHeight = 11 + 92 + 9 + 16 + 9 + 14 + 9 + 26 + 11;

    explicit ClutterPhotoGrid(ClutterModel& model, QWidget* parent = nullptr);

    // Columns and their width for a content width (the grid's insets already taken off).
    static int columns(double width);
    static double columnWidth(double width);
    QRectF cardRect(std::size_t index) const;
    QRectF suggestRect(std::size_t index) const;
    // A shown photo of a card and the compare glyph's square, in the viewport as cardRect.
    QRectF photoRect(std::size_t index, std::size_t photo) const;
    QRectF compareRect(std::size_t index) const;
    std::size_t paintedCards() const { return painted_; }
    // The shown photos of a group (at most three) and how many more it holds.
    static std::size_t shownCount(const SimilarPhotoGroup& group);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    QString toolTipAt(QPointF point) const override;
    std::size_t keyStopCount() const override;
    KeyStop keyStop(std::size_t index) const override;
    QString keyStopLabel(std::size_t index) const override;
    void pressStop(std::size_t index, StopKey key) override;

private:
    // Where a key stop lies: a card and one of its parts (a shown photo by its place).
    enum class Part { photo, suggest, compare };
    struct CardStop {
        std::size_t card = 0;
        Part part = Part::photo;
        std::size_t photo = 0;
    };
    CardStop cardStop(std::size_t index) const;
    static std::size_t stopsOf(const SimilarPhotoGroup& group);
    const std::vector<SimilarPhotoGroup>& groups() const;
    int cardAt(QPointF contentPoint) const;
    void paintCard(QPainter& painter, const SimilarPhotoGroup& group, const QRectF& card, bool hovering);

    ClutterModel& model_;
    std::size_t painted_ = 0;
};

// The similar photos tab: the Photos-library chip over the grid (which shows the empty seal when
// nothing was found, a stop with its ring all the same).
class ClutterPhotosTab : public QWidget {
    Q_OBJECT
public:
    explicit ClutterPhotosTab(ClutterModel& model, QWidget* parent = nullptr);

    Chip* libraryChip() const { return chip_; }
    ClutterPhotoGrid* grid() const { return grid_; }
    bool showsEmpty() const;
    void refresh();

private:
    ClutterModel& model_;
    ChipRow* chips_;
    Chip* chip_;
    ClutterPhotoGrid* grid_;
};

} // namespace vuzavo
