#include "VuzavoVuzeraz/Shell/Views/DrawnOrder.h"

#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QAbstractScrollArea>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace vuzavo {

namespace {

// What Tab meets at one place: a stop, or the stops of a scroll area in its own order.
struct Unit {
    QRect rect;
    std::vector<QWidget*> stops;
};

// Where `widget` shows in `root`: its rectangle less what its ancestors cut off (its own when
// they cut all of it, so that it keeps its place).
QRect shownIn(const QWidget* widget, const QWidget* root) {
    QRect rect(widget->mapTo(root, QPoint()), widget->size());
    QRect shown = rect;
    for (const QWidget* at = widget->parentWidget(); at && at != root; at = at->parentWidget())
        shown &= QRect(at->mapTo(root, QPoint()), at->size());
    return shown.isEmpty() ? rect : shown;
}

bool inSheet(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (qobject_cast<const ModuleSheet*>(at)) return true;
    return false;
}

void collect(QWidget* widget, const QWidget* root, std::vector<Unit>& units);

// The units of `widget` and what it holds.
void take(QWidget* widget, const QWidget* root, std::vector<Unit>& units) {
    if (!widget->isVisible() || widget->isWindow() || qobject_cast<ModuleSheet*>(widget)) return;
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    if (area && !takesTab(area)) {
        std::vector<QWidget*> inside = stopsIn(area);
        std::erase_if(inside, inSheet);
        if (!inside.empty()) units.push_back({shownIn(area->viewport(), root), std::move(inside)});
        return;
    }
    if (takesTab(widget)) units.push_back({shownIn(widget, root), {widget}});
    collect(widget, root, units);
}

void collect(QWidget* widget, const QWidget* root, std::vector<Unit>& units) {
    for (QObject* object : widget->children())
        if (object->isWidgetType()) take(static_cast<QWidget*>(object), root, units);
}

// The widest band across `units` along one direction that none of them covers: its middle and
// width (0 without one).
std::pair<int, int> widestGap(const std::vector<Unit>& units, bool across) {
    std::vector<std::pair<int, int>> spans;
    for (const Unit& unit : units)
        spans.emplace_back(across ? unit.rect.left() : unit.rect.top(),
                           across ? unit.rect.right() + 1 : unit.rect.bottom() + 1);
    std::sort(spans.begin(), spans.end());
    int reach = spans.front().second, best = 0, middle = 0;
    for (const auto& [from, to] : spans) {
        if (from - reach > best) {
            best = from - reach;
            middle = reach + best / 2;
        }
        reach = std::max(reach, to);
    }
    return {middle, best};
}

// Splits `units` at `cut`, across (left of it, right of it) or along (above, below).
std::pair<std::vector<Unit>, std::vector<Unit>> split(std::vector<Unit> units, int cut, bool across) {
    std::vector<Unit> first, second;
    for (Unit& unit : units)
        ((across ? unit.rect.left() : unit.rect.top()) < cut ? first : second).push_back(std::move(unit));
    return {std::move(first), std::move(second)};
}

// The rows the units cover from top to bottom.
std::pair<int, int> heightOf(const std::vector<Unit>& units) {
    int top = units.front().rect.top(), bottom = units.front().rect.bottom();
    for (const Unit& unit : units) {
        top = std::min(top, unit.rect.top());
        bottom = std::max(bottom, unit.rect.bottom());
    }
    return {top, bottom};
}

// Reads units as drawn: cut at the widest gap until none is left, then from the top left. Units
// side by side that lie further apart than the rows within them are columns, read one after the
// other; a gap across units that do not stand side by side (a button at a header's right end
// over a line further down on the left) is no column, and what lies above comes first.
void read(std::vector<Unit> units, std::vector<QWidget*>& order) {
    if (units.empty()) return;
    const auto [x, columns] = widestGap(units, true);
    const auto [y, rows] = widestGap(units, false);
    if (units.size() == 1 || (columns == 0 && rows == 0)) {
        std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
            return std::pair(a.rect.top(), a.rect.left()) < std::pair(b.rect.top(), b.rect.left());
        });
        for (const Unit& unit : units) order.insert(order.end(), unit.stops.begin(), unit.stops.end());
        return;
    }
    bool across = false;
    if (columns > rows || rows == 0) {
        const auto [left, right] = split(units, x, true);
        const auto [leftTop, leftBottom] = heightOf(left);
        const auto [rightTop, rightBottom] = heightOf(right);
        across = rows == 0 || std::max(leftTop, rightTop) < std::min(leftBottom, rightBottom);
        // A side all of whose units lie on one side of the row gap, while the other side's lie on
        // both, belongs to that row (a button at the right end of a header row whose left end has
        // a stop too, over a line further down): no column.
        if (across && rows > 0) {
            const int gap = y;
            auto straddles = [gap](const std::vector<Unit>& side) {
                auto above = [gap](const Unit& unit) { return unit.rect.top() < gap; };
                return std::any_of(side.begin(), side.end(), above) && !std::all_of(side.begin(), side.end(), above);
            };
            across = straddles(left) == straddles(right);
        }
    }
    auto [first, second] = split(std::move(units), across ? x : y, across);
    read(std::move(first), order);
    read(std::move(second), order);
}

} // namespace

std::vector<QWidget*> drawnStops(const QWidget* screen) {
    std::vector<QWidget*> order;
    if (!screen) return order;
    // The parts from left to right, each read on its own.
    std::vector<QWidget*> parts;
    for (QObject* object : screen->children())
        if (object->isWidgetType()) parts.push_back(static_cast<QWidget*>(object));
    std::stable_sort(parts.begin(), parts.end(), [](const QWidget* a, const QWidget* b) {
        return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y());
    });
    for (QWidget* part : parts) {
        std::vector<Unit> units;
        take(part, screen, units);
        read(std::move(units), order);
    }
    return order;
}

} // namespace vuzavo
