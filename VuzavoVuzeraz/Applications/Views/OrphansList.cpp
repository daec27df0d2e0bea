/*
 * Shows the leftovers the model found as a scrolled column of painted cards, and maps clicks and
 * tooltips back to the items on them. A model change or a resize goes through refresh(), which
 * stores one content y per group in tops_. Painting and hit testing then move between content and
 * viewport coordinates by subtracting or adding the scroll position. An index into tops_ is also
 * used as an index into the model's groups, so tops_ has to be rebuilt whenever those change.
 * Painting, tooltips and clicks all go through orderedItems(), so a row position means the same
 * item in each.
 */
#include "VuzavoVuzeraz/Applications/Views/OrphansList.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/LeftoverRow.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vuzavo {

using daziru::uninstall::Leftover;
using daziru::uninstall::OrphanGroup;

namespace {
constexpr double topPadding = 6;
constexpr double bottomPadding = 24;
constexpr double bottomInset = 4;
constexpr double divider = 1;
constexpr double markSide = 20;
QFont identifierFont() { return paint::font(12.5, QFont::DemiBold, paint::Design::monospaced); }
QFont totalFont() { return paint::font(12.5, QFont::Medium, paint::Design::monospaced); }
} // namespace

// The spinner is a child of the viewport, so its geometry is in the coordinates paintEvent() draws
// in. The direct refresh() covers what the model already holds, since the signal reports only
// later changes.
OrphansList::OrphansList(AppsModel& model, QWidget* parent)
    : PaintedList(parent), model_(model),
      reveal_([](const std::string& path) { Reveal::show(QString::fromStdString(path)); }),
      spinner_(new Spinner(paint::colour(Theme::cyan), Spinner::largeSize, viewport())) {
    connect(&model_, &AppsModel::changed, this, &OrphansList::refresh);
    refresh();
}

SelectionState OrphansList::state(const OrphanGroup& group, const std::set<std::string>& selection) {
    const auto chosen = std::count_if(group.items.begin(), group.items.end(),
                                      [&](const Leftover& item) { return selection.count(item.url) > 0; });
    // Tested before the comparison below: a group without items would otherwise count as fully
    // selected, 0 of 0. With 3 items, 2 chosen gives some and 3 gives all.
    if (chosen == 0) return SelectionState::none;
    return std::size_t(chosen) == group.items.size() ? SelectionState::all : SelectionState::some;
}

// Sorts indices instead of items, so the group stays as it is and a row position leads to
// group.items[order[position]]. Sizes 5, 9, 5 give the order 1, 0, 2.
std::vector<std::size_t> OrphansList::orderedItems(const OrphanGroup& group) {
    std::vector<std::size_t> order(group.items.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return group.items[a].sizeOnDisk > group.items[b].sizeOnDisk;
    });
    return order;
}

// Each item brings the divider above its row, so 3 items take 44 + 3 * (1 + row height) + 4.
// rowRect() and the hit tests assume the same pitch and have to change with it.
double OrphansList::cardHeight(const OrphanGroup& group) {
    return headerHeight + double(group.items.size()) * (divider + LeftoverRow::height) + bottomInset;
}

OrphansList::Shows OrphansList::shows() const {
    // Rules out a missing result before the next line dereferences it. Earlier results also give
    // way to the progress view while a new search runs.
    if (!model_.orphans() || model_.isSearchingOrphans()) return Shows::progress;
    return model_.orphans()->empty() ? Shows::empty : Shows::cards;
}

void OrphansList::refresh() {
    layoutCards();
    placeStatus();
    viewport()->update();
}

// With two cards 100 tall the tops are 6 and 116, and the content ends at 216 + 24 = 240. Without
// cards only the two paddings remain, 30.
void OrphansList::layoutCards() {
    tops_.clear();
    double y = topPadding;
    if (shows() == Shows::cards) {
        for (const OrphanGroup& group : *model_.orphans()) {
            tops_.push_back(y);
            y += cardHeight(group) + cardSpacing;
        }
        // The loop adds spacing after the last card too. There is at least one card to take it
        // back from, as Shows::cards implies a group.
        y -= cardSpacing;
    }
    contentHeight_ = y + bottomPadding;
    setContentHeight(contentHeight_);
}

// The text under the spinner is not a widget but drawn by paintEvent(). Its height and the gap of
// 14 are counted here so that both are centred as one block; font and gap must match those used
// there.
void OrphansList::placeStatus() {
    const bool progress = shows() == Shows::progress;
    spinner_->setVisible(progress);
    if (progress) {
        const double textHeight = paint::lineHeight(paint::font(12.5, QFont::Normal));
        const double block = spinner_->height() + 14 + textHeight;
        spinner_->move((viewport()->width() - spinner_->width()) / 2, int((viewport()->height() - block) / 2));
    }
}

void OrphansList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    // Card rectangles read the viewport's width when asked for, but the spinner keeps the position
    // it was given and has to be placed again.
    refresh();
}

// A card whose content y is 116 lies at 66 when scrolled by 50. An index past the laid out cards
// gives an empty rectangle, and the model is then not touched.
QRectF OrphansList::cardRect(std::size_t index) const {
    if (index >= tops_.size()) return {};
    const double y = tops_[index] - verticalScrollBar()->value();
    return {sidePadding, y, viewport()->width() - 2 * sidePadding, cardHeight((*model_.orphans())[index])};
}

QRectF OrphansList::markRect(std::size_t index) const {
    const QRectF card = cardRect(index);
    // The mark is centred in the header: (44 - 20) / 2 puts it 12 below the card's top.
    return {card.left() + cardPadding, card.top() + (headerHeight - markSide) / 2, markSide, markSide};
}

QRectF OrphansList::rowRect(std::size_t index, std::size_t position) const {
    const QRectF card = cardRect(index);
    // The trailing divider term skips the row's own line, so the first row starts 45 below the
    // card's top and the line lies in the unit above it.
    const double y = card.top() + headerHeight + double(position) * (divider + LeftoverRow::height) + divider;
    return {card.left() + cardPadding, y, card.width() - 2 * cardPadding, LeftoverRow::height};
}

// upper_bound finds the first card starting below contentY, so the one before it is the only
// candidate. With tops 6 and 116 and cards 100 tall, 50 gives 0, while 110 lies in the gap after
// 106 and gives -1. Only the height is tested, not the x position.
int OrphansList::cardAt(double contentY) const {
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), contentY);
    if (after == tops_.begin()) return -1;
    const auto index = std::size_t(after - tops_.begin() - 1);
    return contentY <= tops_[index] + cardHeight((*model_.orphans())[index]) ? int(index) : -1;
}

void OrphansList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = viewport()->rect();
    switch (shows()) {
    case Shows::progress: {
        const QFont font = paint::font(12.5, QFont::Normal);
        p.setFont(font);
        p.setPen(paint::secondaryText());
        // QRect::bottom() is one less than top plus height, hence the 1. The 14 is the gap
        // placeStatus() reserved.
        const double top = spinner_->geometry().bottom() + 1 + 14;
        p.drawText(QRectF(0, top, area.width(), paint::lineHeight(font)), Qt::AlignCenter,
                   text(QStringLiteral("apps.searching")));
        return;
    }
    case Shows::empty: {
        const QFont font = paint::font(14, QFont::Medium);
        const double box = paint::symbolBox(34);
        const double block = box + 12 + paint::lineHeight(font);
        const double top = (area.height() - block) / 2;
        const QRectF seal(area.center().x() - box / 2, top, box, box);
        drawSymbol(p, seal, QStringLiteral("checkmark.seal.fill"), paint::gradient(Theme::spectrumDiagonal(), seal));
        p.setFont(font);
        p.setPen(paint::white(0.7));
        p.drawText(QRectF(0, top + box + 12, area.width(), paint::lineHeight(font)), Qt::AlignCenter,
                   text(QStringLiteral("apps.orphansEmpty")));
        return;
    }
    case Shows::cards:
        break;
    }

    // The other two states have returned, so a result with at least one group exists here.
    const auto& groups = *model_.orphans();
    const std::set<std::string>& selection = model_.orphanSelection();
    const double scroll = verticalScrollBar()->value();
    // From the last card that starts above the top edge.
    const auto first = std::upper_bound(tops_.begin(), tops_.end(), scroll) - tops_.begin();
    // `first` counts the cards starting at or above the scroll position: scrolled to 120 with tops
    // 6 and 116 it is 2, and the loop starts at card 1. At scroll 0 it is 0, which the max keeps
    // from going negative.
    for (auto i = std::size_t(std::max<std::ptrdiff_t>(0, first - 1)); i < groups.size(); ++i) {
        const QRectF card = cardRect(i);
        // Tops grow with the index, so no later card can be in view either.
        if (card.top() > area.bottom()) break;
        // The starting card may already have ended when the top edge falls in the spacing after
        // it.
        if (card.bottom() < area.top()) continue;
        const OrphanGroup& group = groups[i];
        const SelectionState cardState = state(group, selection);
        cardGlass(p, card, 15, cardState != SelectionState::none);
        paint::strokeInside(p, card, 15, paint::white(0.09), 1);

        // Header.
        const QRectF mark = markRect(i);
        SelectionMark::paintMark(p, mark, cardState, true);
        double x = mark.right() + 10;
        const double box = paint::symbolBox(17);
        const double cy = card.top() + headerHeight / 2;
        const QRectF symbol(x, cy - box / 2, box, box);
        drawSymbol(p, symbol, QStringLiteral("app.dashed"), paint::gradient(Theme::spectrumDiagonal(), symbol),
                   SymbolWeight::semibold);
        x += box + 10;
        const QString total = ByteFormat::string(group.totalSize());
        const double totalWidth = paint::textWidth(total, totalFont());
        const double right = card.right() - cardPadding;
        p.setFont(totalFont());
        p.setPen(paint::white(0.92));
        p.drawText(QRectF(right - totalWidth, card.top(), totalWidth + 1, headerHeight),
                   Qt::AlignVCenter | Qt::AlignRight, total);
        // The identifier gets what the total leaves over, less a gap of 8. On a narrow card this
        // would turn negative, so it stops at 0.
        const double room = std::max(0.0, right - totalWidth - 8 - x);
        p.setFont(identifierFont());
        p.setPen(paint::white(0.94));
        p.drawText(QRectF(x, card.top(), room, headerHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   paint::elidedText(QFontMetricsF(identifierFont()), QString::fromStdString(group.bundleIdentifier),
                                     Qt::ElideMiddle, room));

        // Items.
        const std::vector<std::size_t> order = orderedItems(group);
        // `position` is the place on the card, which rowRect() expects; order[position] is the
        // item's index in the group. Mixing them up would paint an item on another one's row.
        for (std::size_t position = 0; position < order.size(); ++position) {
            const QRectF row = rowRect(i, position);
            if (row.top() > area.bottom()) break;
            if (row.bottom() < area.top()) continue;
            p.fillRect(QRectF(row.left(), row.top() - divider, row.width(), divider), paint::white(0.06));
            const Leftover& item = group.items[order[position]];
            LeftoverRow(item, selection.count(item.url) > 0, false, row.contains(hover())).paint(p, row);
        }
    }
}

QString OrphansList::toolTipAt(QPointF point) const {
    if (shows() != Shows::cards) return {};
    const int index = cardAt(point.y() + verticalScrollBar()->value());
    if (index < 0) return {};
    const OrphanGroup& group = (*model_.orphans())[std::size_t(index)];
    const double firstRow = cardRect(std::size_t(index)).top() + headerHeight;
    // A point in the header has to leave before the division below, where a negative distance must
    // not be converted to an unsigned position.
    if (point.y() < firstRow) return {};
    // The distance is divided by the row pitch and cut to a whole number, so a divider belongs to
    // the row beneath it.
    const auto position = std::size_t((point.y() - firstRow) / (divider + LeftoverRow::height));
    // The inset below the last row yields a position one past the last item.
    if (position >= group.items.size()) return {};
    return LeftoverRow::toolTip(group.items[orderedItems(group)[position]]);
}

void OrphansList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || shows() != Shows::cards) return;
    const QPointF point = event->position();
    const int index = cardAt(point.y() + verticalScrollBar()->value());
    if (index < 0) return;
    // A copy, so the model is not handed a reference into its own list while it changes the
    // selection.
    const OrphanGroup group = (*model_.orphans())[std::size_t(index)];
    // Comes before the test for the first row, because the mark lies in the header, where the rest
    // of a click does nothing.
    if (markRect(std::size_t(index)).contains(point)) {
        model_.toggleOrphanGroup(group);
        return;
    }
    const double firstRow = cardRect(std::size_t(index)).top() + headerHeight;
    if (point.y() < firstRow) return;
    const auto position = std::size_t((point.y() - firstRow) / (divider + LeftoverRow::height));
    if (position >= group.items.size()) return;
    const QRectF row = rowRect(std::size_t(index), position);
    const Leftover item = group.items[orderedItems(group)[position]];
    LeftoverRow::click(
        row, point, [&] { model_.toggleOrphan(item); },
        [&] {
            // setRevealer() accepts an empty function, and calling one would throw.
            if (reveal_) reveal_(item.url);
        });
}

} // namespace vuzavo
