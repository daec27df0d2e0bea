/*
 * Paints the rows inside sheets and the rounded box round them. The free functions draw one row
 * each, mostly from the right edge inwards, so that figures keep their width and the text gets
 * what is left. The widgets stack such rows at a fixed pitch with a one-point line between them.
 * The plan is the involved one: it works out which part of it the scroll areas let through,
 * chooses how group heads are held in view, places them, and paints lines first and heads over
 * them. The scroll cues take their insets from the same placement.
 */
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace sheetrows {

namespace {

constexpr double boxRadius = 14;
constexpr double headGap = 8;  // between a head's title room and its figure
constexpr double lineGap = 8;  // between a line's text and what follows it

QFont headTitleFont() { return paint::font(13, QFont::DemiBold); }
QFont headFigureFont() { return paint::font(12.5, QFont::Medium, paint::Design::monospaced); }
QFont lineFont(bool isPath) {
    return isPath ? paint::font(10, QFont::Normal, paint::Design::monospaced) : paint::font(11, QFont::Medium);
}
QFont keptFont(bool isPath) {
    return isPath ? paint::font(10.5, QFont::Normal, paint::Design::monospaced) : paint::font(11, QFont::Medium);
}

// Draws `text` right-aligned so that it ends at `right`; answers the width it took.
double trailingText(QPainter& p, double right, const QRectF& row, const QString& text, const QFont& font,
                    const QColor& colour, double minWidth = 0) {
    const double width = std::max(minWidth, paint::textWidth(text, font));
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(right - width, row.top(), width + 1, row.height()), Qt::AlignRight | Qt::AlignVCenter, text);
    return width;
}

// The room may come out with a negative width when the trailing parts fill the row; the text is
// then elided to 0.
void elided(QPainter& p, const QRectF& room, const QString& text, const QFont& font, const QColor& colour,
            Qt::TextElideMode mode) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
               paint::elidedText(QFontMetricsF(font), text, mode, std::max(0.0, room.width())));
}

} // namespace

// Symbol and box are captured by value, so the painter can be kept after the call. The symbol is
// centred in whatever slot it is given.
IconPainter spectrumSymbol(const QString& symbol, double box) {
    return [symbol, box](QPainter& p, const QRectF& slot) {
        const QRectF frame(slot.center().x() - box / 2, slot.center().y() - box / 2, box, box);
        drawSymbol(p, frame, symbol, paint::gradient(Theme::spectrumDiagonal(), frame), SymbolWeight::semibold);
    };
}

void paintHead(QPainter& p, const QRectF& row, const Head& head) {
    p.fillRect(row, paint::white(0.035));
    if (head.icon) head.icon(p, QRectF(row.left() + inset, row.center().y() - 12, 24, 24));
    double right = row.right() - inset;
    // A trailing painter wins over the figure. It answers the width it took, which is how the
    // title learns where to stop.
    if (head.trailing) {
        right -= head.trailing(p, right, row.center().y()) + headGap;
    } else if (!head.figure.isEmpty()) {
        right -= trailingText(p, right, row, head.figure, headFigureFont(), paint::white(0.92)) + headGap;
    }
    // 24 for the icon and 10 after it, kept even without an icon so that titles line up.
    double x = row.left() + inset + 24 + 10;
    // The title takes its natural width or what is left, whichever is smaller. The detail follows
    // 10 further on and is dropped when 20 or less remains.
    const double titleWidth = std::min(paint::textWidth(head.title, headTitleFont()), std::max(0.0, right - x));
    elided(p, QRectF(x, row.top(), titleWidth + 1, row.height()), head.title, headTitleFont(), paint::white(0.95),
           head.elide);
    x += titleWidth + 10;
    if (!head.detail.isEmpty() && right - x > 20) {
        elided(p, QRectF(x, row.top(), right - x, row.height()), head.detail, head.detailFont, paint::secondaryText(),
               Qt::ElideRight);
    }
}

// Works from the right: figure, detail, lock, each moving `end` left by its width and lineGap if
// it is there. With `end` at 380, a figure 60 wide moves it to 312 and a detail 40 wide to 264;
// the text is elided to what remains.
void paintLine(QPainter& p, const QRectF& row, const Line& line) {
    const double middle = row.center().y();
    if (!line.symbol.isEmpty()) {
        const QRectF glyph(row.left() + 33, middle - 5, 10, 10);
        drawSymbol(p, glyph, line.symbol, paint::gradient(Theme::spectrumDiagonal(), glyph), SymbolWeight::semibold);
    }
    double end = row.right() - inset;
    if (!line.figure.isEmpty()) {
        // figureWidth is a least width: given the same one, lines with shorter and longer figures
        // end their details at the same place.
        end -= trailingText(p, end, row, line.figure, lineFont(true), paint::secondaryText(), line.figureWidth) + lineGap;
    }
    if (!line.detail.isEmpty()) {
        end -= trailingText(p, end, row, line.detail, paint::font(10, QFont::Normal), paint::secondaryText()) + lineGap;
    }
    if (line.locked) {
        const double lock = paint::symbolBox(8.5);
        drawSymbol(p, QRectF(end - lock, middle - lock / 2, lock, lock), QStringLiteral("lock.fill"),
                   paint::colour(Theme::magenta), SymbolWeight::bold);
        end -= lock + lineGap;
    }
    // Without a symbol the text starts where a symbol would have stood.
    const double left = row.left() + (line.symbol.isEmpty() ? 46 : 54);
    // Locked comes first: a locked path is drawn at 0.45, not 0.72.
    const double opacity = line.locked ? 0.45 : line.isPath ? 0.72 : 0.85;
    elided(p, QRectF(left, row.top(), end - left, row.height()), line.text, lineFont(line.isPath),
           paint::white(opacity), Qt::ElideMiddle);
}

void paintGroupEnd(QPainter& p, double top, double width) { p.fillRect(QRectF(0, top, width, 1), paint::white(0.08)); }

// A group is its head, its lines and 1 for the closing line, so groups of 3 and 0 lines take two
// heads, three lines and 2. The walks over the groups in PlanRows step by the same sum and must
// change together with this one.
double planHeight(const std::vector<Group>& groups) {
    double height = 0;
    for (const Group& group : groups) height += headHeight + lineHeight * double(group.lines.size()) + 1;
    return height;
}

PlanRows::PlanRows(std::vector<Group> groups, QWidget* parent) : QWidget(parent), groups_(std::move(groups)) {
    // The widget is as high as the whole plan; the scroll area round it does the cutting.
    setFixedHeight(int(std::ceil(planHeight(groups_))));
    setAttribute(Qt::WA_TranslucentBackground);
}

namespace {
// The scroll areas round the rows, innermost first: the plan's own and the sheet's body.
std::vector<QAbstractScrollArea*> planAreas(const QWidget* rows) {
    std::vector<QAbstractScrollArea*> areas;
    for (const QWidget* w = rows; w && !w->isWindow(); w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        // Scrolled content lives in the viewport, itself a child of the area, so an area counts
        // only when the walk reaches it through its viewport.
        if (area && area->viewport() == w) areas.push_back(area);
    }
    return areas;
}
} // namespace

std::pair<double, double> PlanRows::shownPart() const {
    // What every area round the rows lets through: a body scrolled past the plan's top cuts it as
    // the plan's own area does, and a head held there must stay below that cut.
    double top = 0, bottom = height();
    // In the rows' own coordinates: a plan 900 high, scrolled by 200 in a viewport 300 high, shows
    // 200 to 500. If a body also cuts it at 250, 250 to 500 is left.
    for (const QAbstractScrollArea* area : planAreas(this)) {
        const QPoint at = mapFrom(area->viewport(), QPoint(0, 0));
        top = std::max(top, double(at.y()));
        bottom = std::min(bottom, double(at.y() + area->viewport()->height()));
    }
    // The second value is a height, not the lower edge, and is 0 when the rows are wholly out of
    // view.
    return {top, std::max(0.0, bottom - top)};
}

// How much of this area's viewport is cut away by the other areas, at the top and at the foot. In
// the example of shownPart the plan's own area, showing 200 to 500, gets 50 and 0.
std::pair<double, double> PlanRows::cutByArea(const QAbstractScrollArea* area) const {
    const auto [top, shown] = shownPart();
    const double areaTop = mapFrom(area->viewport(), QPoint(0, 0)).y();
    return {top - areaTop, areaTop + area->viewport()->height() - (top + shown)};
}

PlanRows::Holding PlanRows::holding() const {
    const double shown = shownPart().second;
    // With everything in view there is nothing to hold.
    if (shown >= height() || groups_.empty()) return Holding::none;
    // Every head and a line fit in what is shown: all of them stay in view.
    if (double(groups_.size()) * headHeight + lineHeight <= shown) return Holding::all;
    // Else the head of the group at the top stays there while its lines pass under it, until the
    // next head pushes it away; every other group with a line in view shows its head in place.
    return Holding::top;
}

// The rectangles of the heads in group order, one for each group, whether or not they are in view.
// Heads that are not held keep their natural place.
std::vector<QRectF> PlanRows::headRects() const {
    const auto [top, shown] = shownPart();
    const double count = double(groups_.size());
    const Holding held = holding();
    std::vector<QRectF> heads;
    double y = 0;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const double end = y + headHeight + lineHeight * double(groups_[i].lines.size()) + 1;
        double at = y;
        if (held == Holding::all) {
            const double index = double(i);
            // Each head leaves room for those before it above and for itself and those after it
            // below. The second of three stays between one head height under the top and two above
            // the foot. Holding::all is chosen only when all heads fit, which keeps the lower
            // bound of the clamp from passing the upper.
            at = std::clamp(at, top + index * headHeight, top + shown - (count - index) * headHeight);
        } else if (held == Holding::top && y < top && end > top) {
            // Follows the top but never leaves its group. With the group at 0 and 200 points of
            // lines, a top of 150 puts the head at 150, and a top of 210 leaves it at 200, 10 of
            // it pushed out. A group without lines keeps its head in place.
            at = std::max(y, std::min(top, end - 1 - headHeight));
        }
        heads.emplace_back(0, at, width(), headHeight);
        y = end;
    }
    return heads;
}

// The heights taken by heads packed against the top and the foot of what is shown; the cues keep
// out of them.
std::pair<double, double> PlanRows::stacks() const {
    const Holding held = holding();
    if (held == Holding::none) return {0, 0};
    const auto [top, shown] = shownPart();
    const std::vector<QRectF> heads = headRects();
    double above = 0, below = 0;
    if (held == Holding::all) {
        // From the last head upwards, while each touches the foot or the head below it. With the
        // foot at 300 and heads 30 high at 270 and 240, `below` grows to 30, then 60; a head
        // ending at 200 stops the loop. The 0.5 allows for rounding.
        for (auto head = heads.rbegin(); head != heads.rend() && head->bottom() >= top + shown - below - 0.5; ++head)
            below = top + shown - head->top();
    }
    // The heads held at the top, and one so near below them that the up fade would lie over it
    // (the next, coming to join them or to push the held one away): the fade starts below them.
    const double least = held == Holding::top ? headHeight : 0;
    for (const QRectF& head : heads) {
        // Heads already past the top take no room, and those of the foot's stack are in `below`,
        // so none is counted twice.
        if (head.bottom() <= top || head.bottom() > top + shown - below + 0.5) continue;
        if (head.top() >= top + std::max(above, least) + stripcue::listFade - 0.5) break;
        above = std::max(above, head.bottom() - top);
    }
    return {above, below};
}

void PlanRows::moveEvent(QMoveEvent* event) {
    // Scrolled: the held heads stay where they are while the lines move under them.
    QWidget::moveEvent(event);
    // Moving a widget can reuse pixels already painted, which would carry the held heads along; so
    // the whole is painted again.
    update();
}

void PlanRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on showing, as the walk over the parents needs the rows to sit in their areas. A later
    // show adds no second connection, thanks to Qt::UniqueConnection.
    const std::vector<QAbstractScrollArea*> areas = planAreas(this);
    for (QAbstractScrollArea* area : areas) {
        // A body scrolled round the plan moves the rows' cut without moving the rows.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update),
                Qt::UniqueConnection);
        // The cues' fades and chevrons stand between the held heads, over the lines that scroll, so
        // no fade dims a head: the plan's own cue below what a body cuts off, a body's where the
        // plan reaches its edge.
        auto* cue = area->findChild<StripCue*>(QString(), Qt::FindDirectChildrenOnly);
        // Only direct children are searched: a body also contains the plan's area, whose cue must
        // not be taken for the body's.
        if (!cue) continue;
        const bool own = area == areas.front();
        // A body's cue may outlive these rows (a plan put in anew): it then keeps no room.
        cue->setInsets([rows = QPointer<PlanRows>(this), area, own] {
            if (!rows) return QMarginsF();
            // Read at the moment the function is called, so the insets follow the scrolling
            // without being set again.
            const auto [above, below] = rows->stacks();
            const auto [cutTop, cutFoot] = rows->cutByArea(area);
            // A body's cue moves only for heads held at, or within a fade of, its own edge.
            auto inset = [own](double cut, double held) {
                // The plan's own cue gets cut + held in every case. A body's cue with a cut of 0
                // gets 60 for 60 points of held heads and 0 when none is held.
                return own || (held > 0 && cut < stripcue::listFade) ? cut + held : 0.0;
            };
            return QMarginsF(0, inset(cutTop, above), 0, inset(cutFoot, below));
        });
    }
}

namespace {
// Whether a line lies clear of the heads held away from their places.
bool clearOfHeld(const QRectF& line, const std::vector<QRectF>& held) {
    return std::none_of(held.begin(), held.end(), [&](const QRectF& head) {
        // An overlap of up to half a point is let pass, so that a line merely touching a head is
        // not lost to rounding: a line starting at 100 is clear of a head ending at 100.4, but not
        // of one ending at 101.
        return line.top() < head.bottom() - 0.5 && line.bottom() > head.top() + 0.5;
    });
}
} // namespace

// Compares each placed head with its natural place and keeps those moved by more than half a
// point.
std::vector<QRectF> PlanRows::heldHeads() const {
    const std::vector<QRectF> heads = headRects();
    std::vector<QRectF> held;
    double y = 0;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (std::abs(heads[i].top() - y) > 0.5) held.push_back(heads[i]);
        y += headHeight + lineHeight * double(groups_[i].lines.size()) + 1;
    }
    return held;
}

// The lines paintEvent leaves visible, by the same test against the held heads. A line partly cut
// by the edge of the view still counts.
std::vector<QRectF> PlanRows::shownLines() const {
    const auto [top, shown] = shownPart();
    const std::vector<QRectF> held = heldHeads();
    std::vector<QRectF> lines;
    double y = 0;
    for (const Group& group : groups_) {
        y += headHeight;
        for (std::size_t k = 0; k < group.lines.size(); ++k, y += lineHeight) {
            const QRectF line(0, y, width(), lineHeight);
            if (line.bottom() > top && line.top() < top + shown && clearOfHeld(line, held)) lines.push_back(line);
        }
        y += 1;
    }
    return lines;
}

void PlanRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [top, shown] = shownPart();
    const double w = width();
    const std::vector<QRectF> heads = headRects();
    // Lines pass under the heads held at the top and the foot; between them only whole lines show.
    const std::vector<QRectF> held = heldHeads();
    double y = 0;
    for (const Group& group : groups_) {
        const double block = headHeight + lineHeight * double(group.lines.size()) + 1;
        if (y > top + shown) break;
        // A group wholly above the view is skipped, but its height must still be added or all
        // later groups would be drawn too high.
        if (y + block < top) {
            y += block;
            continue;
        }
        y += headHeight;
        for (const Line& line : group.lines) {
            const QRectF row(0, y, w, lineHeight);
            if (clearOfHeld(row, held)) paintLine(p, row, line);
            y += lineHeight;
        }
        paintGroupEnd(p, y, w);
        y += 1;
    }
    // The heads over the lines; one held away from its place on the box's ground made opaque, so
    // the lines that pass under it do not show through.
    y = 0;
    // A separate pass over all groups, as under Holding::all a head can be in view while its own
    // lines are far outside it.
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const QRectF& head = heads[i];
        if (head.bottom() >= top && head.top() <= top + shown) {
            if (std::abs(head.top() - y) > 0.5) {
                p.fillRect(head, paint::colour(Theme::sheetFill));
                p.fillRect(head, paint::white(0.045));
                // A head moved up, held at the foot, gets the line along its lower edge; one moved
                // down, held at the top, along its upper edge.
                p.fillRect(QRectF(0, head.top() < y ? head.bottom() - 1 : head.top(), w, 1), paint::white(0.08));
            }
            paintHead(p, head, groups_[i].head);
        }
        y += headHeight + lineHeight * double(groups_[i].lines.size()) + 1;
    }
}

void paintCounted(QPainter& p, const QRectF& row, const Counted& counted) {
    const QFont titleFont = paint::font(12.5, QFont::DemiBold);
    const QFont countFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
    const QFont sizeFont = paint::font(12.5, QFont::Medium, paint::Design::monospaced);
    const double left = row.left() + inset;
    const double right = row.right() - inset;
    const double middle = row.center().y();

    // Trailing first: the size at least 84 points wide, then the count; neither shrinks.
    const double sizeWidth =
        trailingText(p, right, row, ByteFormat::string(counted.bytes), sizeFont, paint::white(0.92), 84);
    const QString count = countText(QStringLiteral("items.count"), qint64(counted.count));
    const double countRight = right - sizeWidth - 10;
    const double countWidth = trailingText(p, countRight, row, count, countFont, paint::secondaryText());

    const double symbolBox = paint::symbolBox(12);
    const QRectF symbol(left + (20 - symbolBox) / 2, middle - symbolBox / 2, symbolBox, symbolBox);
    drawSymbol(p, symbol, QString::fromStdString(counted.symbol), paint::gradient(Theme::spectrumDiagonal(), symbol),
               SymbolWeight::semibold);
    const double titleLeft = left + 30;
    const double flameBox = paint::symbolBox(9.5);
    // The title is the part that gives way. With `right` at 400, a size 84 wide and a count 50
    // wide, the count ends at 306 and the title at 306 - 50 - 1 - 8 - 10 = 237. The flame follows
    // the fitted title, so its box and gap are taken off beforehand.
    const double titleEnd = countRight - countWidth - 1 - 8 - 10 - (counted.permanent ? flameBox + 10 : 0);
    const paint::FittedText title = paint::fit(counted.title, titleFont, std::max(0.0, titleEnd - titleLeft), 0.75);
    p.setFont(title.font);
    p.setPen(paint::white(0.92));
    p.drawText(QRectF(titleLeft, row.top(), title.width + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
               title.text);
    if (counted.permanent) {
        drawSymbol(p, QRectF(titleLeft + title.width + 10, middle - flameBox / 2, flameBox, flameBox),
                   QStringLiteral("flame.fill"), paint::colour(Theme::magenta), SymbolWeight::bold);
    }
    // Drawn just below the row, in the extra point CountedRows leaves between rows.
    p.fillRect(QRectF(row.left(), row.bottom(), row.width(), 1), paint::white(0.06));
}

// Shared by painting and mouse handling, so the circle that lights up is the one that answers. The
// handlers test this square, not the round disc.
QRectF revealRect(const QRectF& row) {
    return {row.right() - revealSide, row.center().y() - revealSide / 2, revealSide, revealSide};
}

void paintKept(QPainter& p, const QRectF& row, const Kept& kept, const QColor& tint, bool revealHovered) {
    // Lies one point above the row; KeptRows::rowRect starts each row a point lower to make room
    // for it.
    p.fillRect(QRectF(row.left(), row.top() - 1, row.width(), 1), paint::white(0.06));
    double end = row.right();
    if (kept.reveal) {
        const QRectF reveal = revealRect(row);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(paint::white(revealHovered ? 0.16 : 0.07));
        p.drawEllipse(reveal);
        p.restore();
        const double glyph = paint::symbolBox(9.5);
        drawSymbol(p, QRectF(reveal.center().x() - glyph / 2, reveal.center().y() - glyph / 2, glyph, glyph),
                   QStringLiteral("magnifyingglass"), paint::white(0.7), SymbolWeight::bold);
        end = reveal.left() - lineGap;
    }
    // As in paintHead, a trailing painter takes the place of the plain text and answers its width.
    if (kept.trailing) {
        end -= kept.trailing(p, end, row.center().y()) + 10;
    } else if (!kept.reason.isEmpty()) {
        QColor colour = tint;
        // Set on a copy: the reason is drawn at 0.95 whatever alpha the tint came with.
        colour.setAlphaF(0.95f);
        end -= trailingText(p, end, row, kept.reason, paint::font(10.5, QFont::Medium), colour) + lineGap;
    }
    elided(p, QRectF(row.left(), row.top(), end - row.left(), row.height()), kept.text, keptFont(kept.isPath),
           paint::white(0.85), Qt::ElideMiddle);
}

void paintItem(QPainter& p, const QRectF& row, const Item& item) {
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    const QFont folderFont = paint::font(9.5, QFont::Normal, paint::Design::monospaced);
    const QFont countFont = paint::font(10, QFont::Normal, paint::Design::monospaced);
    const QFont sizeFont = paint::font(12, QFont::Medium, paint::Design::monospaced);
    const double left = row.left() + inset;
    const double right = row.right() - inset;
    const double top = row.top();
    if (item.icon) item.icon(p, QRectF(left, top + 9, 24, 24));
    // At least 76 wide, so that counts stand at the same distance from the edge until a figure
    // needs more.
    const double sizeWidth = std::max(76.0, paint::textWidth(item.figure, sizeFont));
    const double countWidth = paint::textWidth(item.count, countFont);
    p.setFont(sizeFont);
    p.setPen(paint::white(0.9));
    p.drawText(QRectF(right - sizeWidth, top, sizeWidth, itemHeight), Qt::AlignRight | Qt::AlignVCenter, item.figure);
    p.setFont(countFont);
    p.setPen(paint::secondaryText());
    p.drawText(QRectF(right - sizeWidth - 10 - countWidth, top, countWidth, itemHeight),
               Qt::AlignLeft | Qt::AlignVCenter, item.count);
    const double textLeft = left + 34;
    // With `right` at 400, a size of 76 and a count 30 wide, the count starts at 284 and the texts
    // stop at 266.
    const double room = std::max(0.0, right - sizeWidth - 20 - countWidth - 8 - textLeft);
    elided(p, QRectF(textLeft, top + 5, room, 18), item.name, nameFont, paint::white(0.95), Qt::ElideMiddle);
    // Elided on the left, which keeps the innermost folder readable; the name keeps both its ends.
    elided(p, QRectF(textLeft, top + 23, room, 14), item.folder, folderFont, paint::secondaryText(), Qt::ElideLeft);
}

ItemRows::ItemRows(std::vector<Item> rows, QWidget* parent) : QWidget(parent), rows_(std::move(rows)) {
    setFixedHeight(int((itemHeight + 1) * double(rows_.size())));
}

void ItemRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const double top = (itemHeight + 1) * double(i);
        // The line lies in the spare point at the end of the row before, so the first row has
        // none.
        if (i > 0) p.fillRect(QRectF(0, top - 1, width(), 1), paint::white(0.06));
        paintItem(p, QRectF(0, top, width(), itemHeight), rows_[i]);
    }
}

CountedRows::CountedRows(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void CountedRows::setRows(std::vector<Counted> rows) {
    // Equal rows need neither layout nor repaint. Empty ones go on all the same: a new widget
    // starts with an empty list, and its height must still be set to 0.
    if (rows == rows_ && !rows_.empty()) return;
    rows_ = std::move(rows);
    setFixedHeight(int(rows_.size()) * (countedHeight + 1));
    update();
}

void CountedRows::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr int pitch = countedHeight + 1;
    // Only rows touched by the exposed rectangle are painted. With a pitch of 40, a rectangle from
    // 100 to 199 gives rows 2 to 4. Without rows `last` is -1 and nothing is drawn.
    const int first = std::max(0, event->rect().top() / pitch);
    const int last = std::min(int(rows_.size()) - 1, event->rect().bottom() / pitch);
    for (int i = first; i <= last; ++i) {
        paintCounted(p, QRectF(0, i * pitch, width(), countedHeight), rows_[std::size_t(i)]);
    }
}

KeptRows::KeptRows(std::vector<Kept> rows, const QColor& tint, double rowHeight,
                   std::function<void(std::size_t)> onReveal, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), tint_(tint), rowHeight_(rowHeight), onReveal_(std::move(onReveal)) {
    setFixedHeight(int((rowHeight_ + 1) * double(rows_.size())));
    // Without tracking, moves arrive only while a button is held and the circles would not light
    // up on hover.
    setMouseTracking(true);
}

// The added 1 is the line above the row: with rows 25 high they start at 1, 27, 53.
QRectF KeptRows::rowRect(std::size_t index) const {
    return {0, (rowHeight_ + 1) * double(index) + 1, double(width()), rowHeight_};
}

void KeptRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const QRectF row = rowRect(i);
        paintKept(p, row, rows_[i], tint_, rows_[i].reveal && revealRect(row).contains(hover_));
    }
}

void KeptRows::mouseMoveEvent(QMouseEvent* event) {
    hover_ = event->position();
    update();
}

void KeptRows::leaveEvent(QEvent*) {
    // A point far outside the rows, so that no circle contains it.
    hover_ = QPointF(-1e6, -1e6);
    update();
}

void KeptRows::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onReveal_) return;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Passes the row's index in the list given to the constructor. The loop goes on after the
        // call, so the handler must leave this widget alive until it returns.
        if (rows_[i].reveal && revealRect(rowRect(i)).contains(event->position())) onReveal_(i);
    }
}

} // namespace sheetrows

SheetBox::SheetBox(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

SheetBox::SheetBox(RGB tint, const QString& symbol, const QString& captionKey, double captionOpacity,
                   QWidget* parent)
    : SheetBox(parent) {
    tinted_ = true;
    tint_ = tint;
    symbol_ = symbol;
    // The same 13 is used in paintEvent to place the symbol and the note.
    column_->setContentsMargins(13, 0, 13, 0);
    auto* head = new QWidget;
    // Must match paintEvent: the symbol, 10 high at y 10, is centred in these 30. It ends at x 23,
    // and the caption starts at 13 + 17 = 30.
    head->setFixedHeight(30);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(17, 0, 0, 0); // room for the symbol the box draws
    row->addWidget(new Caption(captionKey, paint::tintedText(tint, captionOpacity)));
    row->addStretch(1);
    column_->addWidget(head);
}

void SheetBox::add(QWidget* widget) { column_->addWidget(widget); }

void SheetBox::addDivider() {
    // Only keeps one point free in the column; the untinted box fills the line's geometry itself.
    auto* line = new QWidget;
    line->setFixedHeight(1);
    dividers_.push_back(line);
    add(line);
}

void SheetBox::setHeadNote(const QString& note) {
    headNote_ = note;
    // A repaint is enough, as the note is drawn into the head's fixed row and takes no part in the
    // layout.
    update();
}

void SheetBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (!tinted_) {
        p.fillPath(paint::roundedRect(box, sheetrows::boxRadius), paint::white(0.045));
        paint::strokeInside(p, box, sheetrows::boxRadius, paint::white(0.09), 1);
        for (const QWidget* line : dividers_) p.fillRect(line->geometry(), paint::white(0.1));
        return;
    }
    p.fillPath(paint::roundedRect(box, sheetrows::boxRadius), paint::colour(tint_, 0.07));
    paint::strokeInside(p, box, sheetrows::boxRadius, paint::colour(tint_, 0.45), 1);
    drawSymbol(p, QRectF(13, 10, 10, 10), symbol_, paint::colour(tint_), SymbolWeight::bold);
    if (!headNote_.isEmpty()) {
        p.setFont(paint::font(10.5, QFont::Normal, paint::Design::monospaced));
        p.setPen(paint::secondaryText());
        // From one margin to the other: 13 to 387 in a box 400 wide, so the note ends flush with
        // the rows below.
        p.drawText(QRectF(13, 0, width() - 26, 30), Qt::AlignRight | Qt::AlignVCenter, headNote_);
    }
}

} // namespace vuzavo
