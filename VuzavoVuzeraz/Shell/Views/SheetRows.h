#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractScrollArea;
class QPainter;
class QVBoxLayout;

namespace vuzavo {

// The lists inside every module's confirmation and result sheets, drawn one way: the boxes around
// them, the plan's group heads and path lines, the category rows with count and size, and the kept
// rows of a result. The modules say what a row shows; how it looks is decided here.
namespace sheetrows {

constexpr double inset = 14;      // leading and trailing room inside a plain box
constexpr double headHeight = 38; // a plan group's head
constexpr double lineHeight = 24; // a plan group's line
constexpr int countedHeight = 34; // a category row (its hairline below it adds one point)
constexpr double keptHeight = 30; // a kept row (its hairline above it adds one point)
constexpr double revealSide = 22; // the round reveal button at a kept row's end
constexpr double itemHeight = 42; // an item row (a hairline between two adds one point)

// Paints into the 24 × 24 icon slot of a plan head.
using IconPainter = std::function<void(QPainter&, const QRectF& slot)>;
// Paints a trailing mark ending at `right` (a badge, say) and answers its width.
using TrailingPainter = std::function<double(QPainter&, double right, double middle)>;

// A symbol with the spectrum gradient, `size` points, centred in `slot`.
IconPainter spectrumSymbol(const QString& symbol, double size);

// The head of a plan group: the icon, the title, a quieter detail after it, and the size (or a
// trailing mark) at the end, on a faint ground.
struct Head {
    IconPainter icon;
    QString title;
    Qt::TextElideMode elide = Qt::ElideRight;
    QString detail; // after the title: a count or a subtitle
    QFont detailFont;
    QString figure;           // the size at the end
    TrailingPainter trailing; // in place of the figure
};
void paintHead(QPainter& painter, const QRectF& row, const Head& head);

// A line below a plan head: a small symbol (none when empty), the path or text, a detail and the
// size (at least `figureWidth` wide) at the end; a locked line shows a lock and a dimmer path.
struct Line {
    QString symbol;
    QString text;
    bool isPath = true; // monospaced and cut in the middle; else a medium text
    QString detail;
    QString figure;
    double figureWidth = 0;
    bool locked = false;
};
void paintLine(QPainter& painter, const QRectF& row, const Line& line);

// The hairline that closes a plan group.
void paintGroupEnd(QPainter& painter, double top, double width);

// A plan group: its head, its lines, the hairline under them.
struct Group {
    Head head;
    std::vector<Line> lines;
};
// The natural height of these groups.
double planHeight(const std::vector<Group>& groups);

// Plan groups at their natural height, for a scroll area. Where the area shows less than all,
// the head of every group with a line in view stays in view. While there is room for every head
// and a line, all of them stay: a head whose lines lie above or below what is shown is held at
// the top or the foot, stacked in plan order, and the lines scroll between the stacks. With less
// room, the head of the group at the top is held there while its lines pass under it, until the
// next head pushes it away. The strip cue's fades stand between the held heads.
class PlanRows : public QWidget {
public:
    explicit PlanRows(std::vector<Group> groups, QWidget* parent = nullptr);

    // Where each group's head is drawn, in this widget's coordinates.
    std::vector<QRectF> headRects() const;
    // Where the lines drawn now lie, in plan order, in this widget's coordinates: every line in
    // view but those under a head held away from its place (one half under a head would be cut).
    std::vector<QRectF> shownLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The part of the rows the scroll areas round them show (the plan's own and a body that
    // scrolls round it): the top in this widget's coordinates and the height (the whole without
    // an area).
    std::pair<double, double> shownPart() const;
    // How far inside `area`'s viewport the shown part begins and ends, at the top and the foot.
    std::pair<double, double> cutByArea(const QAbstractScrollArea* area) const;
    // Which heads are held: none (all is shown), every one at the top and the foot, or the one
    // at the top.
    enum class Holding { none, all, top };
    Holding holding() const;
    // How much of what is shown the held heads cover at the top and at the foot.
    std::pair<double, double> stacks() const;
    // The heads drawn away from their places, held at the top or the foot.
    std::vector<QRectF> heldHeads() const;

    std::vector<Group> groups_;
};

// A category row: its symbol, its title, the item count and the size (at least 84 points wide so
// the sizes line up), a flame after the title when it is removed for good, and a hairline below.
struct Counted {
    std::string symbol;
    QString title;
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    bool permanent = false;
    bool operator==(const Counted&) const = default;
};
void paintCounted(QPainter& painter, const QRectF& row, const Counted& counted);

// A kept or failed row: a hairline, the short path (or a title), a reason at the end (its text in
// `tint`, or a trailing mark) and the reveal button when the row has one.
struct Kept {
    QString text;
    bool isPath = true;
    QString reason;
    TrailingPainter trailing; // in place of the reason
    bool reveal = false;
};
// Where a kept row's reveal button lies.
QRectF revealRect(const QRectF& row);
void paintKept(QPainter& painter, const QRectF& row, const Kept& kept, const QColor& tint, bool revealHovered);

// An item row: its icon, its name over the folder it is in (cut at the start), then a count and
// the size (at least 76 points wide) at the end.
struct Item {
    IconPainter icon;
    QString name;
    QString folder;
    QString count;
    QString figure;
};
void paintItem(QPainter& painter, const QRectF& row, const Item& item);

// Item rows, one point apart with a hairline between two (43 points each), for a scroll area.
class ItemRows : public QWidget {
public:
    explicit ItemRows(std::vector<Item> rows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Item> rows_;
};

// Category rows at their natural height, for a scroll area; clicks go through.
class CountedRows : public QWidget {
public:
    explicit CountedRows(QWidget* parent = nullptr);
    // Shows these rows; the same rows again change nothing.
    void setRows(std::vector<Counted> rows);
    const std::vector<Counted>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Counted> rows_;
};

// Kept rows at their natural height (one point of hairline over each), for a scroll area. A
// click on a row's reveal button runs `onReveal` with the row's index.
class KeptRows : public QWidget {
public:
    KeptRows(std::vector<Kept> rows, const QColor& tint, double rowHeight = keptHeight,
             std::function<void(std::size_t)> onReveal = {}, QWidget* parent = nullptr);
    const std::vector<Kept>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF rowRect(std::size_t index) const;

    std::vector<Kept> rows_;
    QColor tint_;
    double rowHeight_;
    std::function<void(std::size_t)> onReveal_;
    QPointF hover_{-1e6, -1e6};
};

} // namespace sheetrows

// The rounded box around a sheet's list. Plain: the faint ground of a confirmation's list and
// total. Tinted: a kept or failed list, its symbol and caption in a 30-point head and its content
// 13 points in from the sides.
class SheetBox : public QWidget {
    Q_OBJECT
public:
    explicit SheetBox(QWidget* parent = nullptr);
    SheetBox(RGB tint, const QString& symbol, const QString& captionKey, double captionOpacity = 0.9,
             QWidget* parent = nullptr);

    void add(QWidget* widget);
    // A one-point line across the box under what was added last.
    void addDivider();
    QVBoxLayout* column() const { return column_; }
    // A quiet text at the end of a tinted box's head (a count).
    void setHeadNote(const QString& note);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool tinted_ = false;
    RGB tint_{};
    QString symbol_;
    QString headNote_;
    QVBoxLayout* column_;
    std::vector<QWidget*> dividers_;
};

} // namespace vuzavo
