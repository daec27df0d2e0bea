/*
 * Lays the duplicate groups out as cards in one painted, scrolling list, with a header and a row
 * per copy. Card tops and heights are kept in content coordinates, and the rect methods turn them
 * into viewport ones for painting, presses and tooltips alike. Presses go to the model, whose
 * changed signal leads back to refresh. When the selection names the paths that changed, relayout
 * measures only their groups and moves what lies below; otherwise the whole layout is rebuilt. A
 * table from path numbers to groups finds those groups, and it is built again when the model's
 * list version moves on.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterDuplicatesTab.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCheck.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDetailText.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterEmpty.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPicture.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRevealButton.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/FixtureClutterFileOperations.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace vuzavo {

using daziru::clutter::DuplicateFile;
using daziru::clutter::DuplicateGroup;
using daziru::clutter::KeepReason;

namespace {
constexpr double divider = 1;
constexpr double suggestHeight = 26;
// Fixed for every card, so the suggest button can be placed without measuring the group's total.
constexpr double totalWidth = 70;
QFont nameFont() { return paint::font(12.5, QFont::DemiBold); }
QFont pathFont() { return paint::font(11, QFont::Normal, paint::Design::monospaced); }
QFont totalFont() { return paint::font(12.5, QFont::Medium, paint::Design::monospaced); }
QFont suggestFont() { return paint::font(11.5, QFont::Medium); }

QString fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

constexpr double leastKeeperNameWidth = 200;
// Padding, symbol, padding. paintCard compares against this width to tell whether the label is
// drawn.
double compactSuggestWidth() { return 12 + paint::symbolBox(11.5) + 12; }
// Measured from the text at each call, so it follows the label in use. The 12 and 6 are the
// padding and the gap that paintCard draws with.
double suggestWidth() {
    return 12 + paint::symbolBox(11.5) + 6 +
           paint::textWidth(text(QStringLiteral("clutter.selectSuggested")), suggestFont()) + 12;
}

// A row of badges from the left edge; returns where the next one would start.
double paintBadge(QPainter& painter, double x, double top, const QString& key, const QColor& tint,
                  const QString& symbol) {
    const QString title = text(key);
    const double width = Badge::widthFor(title, symbol);
    Badge::paint(painter, QRectF(x, top, width, Badge::fixedHeight), title, tint, symbol);
    return x + width + 4;
}
} // namespace

ClutterDuplicatesTab::ClutterDuplicatesTab(ClutterModel& model, QWidget* parent) : PaintedList(parent), model_(model) {
    takeKeyStops();
    connect(&model_, &ClutterModel::changed, this, &ClutterDuplicatesTab::refresh);
    // The model may already hold groups when the tab is made, so the first layout does not wait
    // for a signal.
    refresh();
}

// Without a result in the model this is one shared empty list, so callers can hold the reference
// and loop over it without a test.
const std::vector<DuplicateGroup>& ClutterDuplicatesTab::groups() const {
    static const std::vector<DuplicateGroup> none;
    return model_.duplicateGroups() ? *model_.duplicateGroups() : none;
}

// A failure outranks any groups the model still holds.
ClutterDuplicatesTab::Shows ClutterDuplicatesTab::shows() const {
    if (model_.failed(ClutterTab::duplicates)) return Shows::failed;
    return groups().empty() ? Shows::empty : Shows::cards;
}

// Asks the selection by path. The overload by index falls back on it for copies without a number.
ClutterDuplicatesTab::CopyLook ClutterDuplicatesTab::look(const DuplicateGroup& group,
                                                          const DuplicateFile& file) const {
    const std::string key = clutterPathKey(file.path);
    CopyLook look;
    look.keeper = file.path == group.suggestedKeep;
    look.selected = model_.selection().isSelected(key);
    look.locked = !look.selected && !model_.selection().canSelect(key);
    return look;
}

// Either date may be missing: one alone gives a line without the dot, none gives an empty line.
QString ClutterDuplicatesTab::dates(const DuplicateFile& file) {
    QStringList parts;
    if (file.creationDate) parts << text(QStringLiteral("clutter.created"), {ClutterFormat::day(*file.creationDate)});
    if (file.modificationDate)
        parts << text(QStringLiteral("clutter.changed"), {ClutterFormat::day(*file.modificationDate)});
    return parts.join(QStringLiteral(" · "));
}

// The return after the switch covers a value outside the enumerators and gives an empty key.
QString ClutterDuplicatesTab::keepReasonKey(KeepReason reason) {
    switch (reason) {
    case KeepReason::preferredLocation:
        return QStringLiteral("clutter.keepLocation");
    case KeepReason::originalName:
        return QStringLiteral("clutter.keepName");
    case KeepReason::olderCreationDate:
        return QStringLiteral("clutter.keepOlder");
    case KeepReason::shorterPath:
        return QStringLiteral("clutter.keepShorter");
    case KeepReason::tieBreak:
        return QStringLiteral("clutter.keepTie");
    }
    return {};
}

// Gives a copy's look through its path number in the selection, which saves making a key from the
// path on each call. The index must lie within groups() and copy within that group's files.
ClutterDuplicatesTab::CopyLook ClutterDuplicatesTab::look(std::size_t index, std::size_t copy) const {
    numberCopies();
    const DuplicateGroup& group = groups()[index];
    // Numbers count only while the table has as many entries for the group as the group has files;
    // anything else falls back to the path.
    const std::uint32_t number =
        index < copiesAt_.size() && copy < copiesAt_[index].size() && copiesAt_[index].size() == group.files.size()
            ? copiesAt_[index][copy]
            : unnumbered;
    if (number == unnumbered) return look(group, group.files[copy]);
    CopyLook look;
    look.keeper = group.files[copy].path == group.suggestedKeep;
    look.selected = model_.selection().isSelectedAt(number);
    look.locked = !look.selected && !model_.selection().canSelectAt(number);
    return look;
}

// Builds two tables: the path numbers of each group's copies, and the groups of each path number.
// The list version and the group count tell whether the present tables still hold, so look can
// call this for every copy at little cost.
void ClutterDuplicatesTab::numberCopies() const {
    if (numberedLists_ == model_.listsVersion() && copiesAt_.size() == groups().size()) return;
    numberedLists_ = model_.listsVersion();
    copiesAt_.clear();
    copiesAt_.reserve(groups().size());
    std::uint32_t numbers = 0; // one past the highest path number seen
    for (const DuplicateGroup& group : groups()) {
        std::vector<std::uint32_t> copies;
        copies.reserve(group.files.size());
        for (const DuplicateFile& file : group.files) {
            // A path the selection has no number for keeps its place as unnumbered, so positions
            // in copies still match group.files.
            const auto number = model_.selection().indexOf(clutterPathKey(file.path));
            copies.push_back(number.value_or(unnumbered));
            if (number) numbers = std::max(numbers, *number + 1);
        }
        copiesAt_.push_back(std::move(copies));
    }
    // Groups per path number, laid flat: counted, then filled in group order.
    groupsFrom_.assign(std::size_t(numbers) + 1, 0);
    // With paths 0 and 2 in group 0 and paths 1 and 2 in group 1 the counts, put one place up, are
    // 0, 1, 1, 2. The sums below turn them into 0, 1, 2, 4, so path 2 owns places 2 and 3 of
    // groupsOf_, which ends as 0, 1, 0, 1.
    for (const auto& copies : copiesAt_)
        for (std::uint32_t number : copies)
            if (number != unnumbered) ++groupsFrom_[number + 1];
    for (std::size_t number = 1; number < groupsFrom_.size(); ++number) groupsFrom_[number] += groupsFrom_[number - 1];
    groupsOf_.assign(groupsFrom_.back(), 0);
    // A moving write position per path, so groupsFrom_ itself stays as the table of starts. Its
    // last entry is an end, not a start, and is left out.
    std::vector<std::uint32_t> next(groupsFrom_.begin(), groupsFrom_.end() - 1);
    for (std::size_t index = 0; index < copiesAt_.size(); ++index)
        for (std::uint32_t number : copiesAt_[index])
            if (number != unnumbered) groupsOf_[next[number]++] = std::uint32_t(index);
}

// A divider goes above each copy, the first included, as in copyRect. The width of the list plays
// no part.
double ClutterDuplicatesTab::layoutHeight(std::size_t index) const {
    double height = headerHeight + bottomInset;
    for (std::size_t copy = 0; copy < groups()[index].files.size(); ++copy)
        height += divider + look(index, copy).height();
    return height;
}

// A change with a known list of paths goes to relayout; everything else, or a relayout that
// returns false, measures all cards again. The old layout is dropped first, so a failed or empty
// list ends with no cards and a content height of 0.
void ClutterDuplicatesTab::refresh() {
    const auto& changed = model_.selection().changed();
    if (shows() == Shows::cards && changed && relayout(*changed)) return;
    tops_.clear();
    heights_.clear();
    double y = topPadding;
    if (shows() == Shows::cards) {
        // Row heights follow the selection (a locked copy gains a badge line).
        numberCopies();
        // Marks which lists the layout belongs to; relayout refuses once the model has moved on.
        laidOutLists_ = model_.listsVersion();
        for (std::size_t index = 0; index < groups().size(); ++index) {
            const double height = layoutHeight(index);
            tops_.push_back(y);
            heights_.push_back(height);
            y += height + cardSpacing;
        }
        // The loop adds a gap after the last card too, which is taken back here in favour of the
        // bottom padding.
        y += bottomPadding - cardSpacing;
    }
    setContentHeight(tops_.empty() ? 0 : y);
    viewport()->update();
}

// Returns false, with the layout untouched, when it belongs to other lists or has another number
// of cards; refresh then rebuilds it. The paths are path numbers from the selection, and their
// order and repeats do not matter.
bool ClutterDuplicatesTab::relayout(const std::vector<std::uint32_t>& paths) {
    if (laidOutLists_ != model_.listsVersion() || tops_.size() != groups().size()) return false;
    numberCopies();
    // A choice changes the looks of its own groups only: their other copies may lock or unlock.
    std::vector<std::uint32_t> touched;
    const auto groupsAt = [&](std::uint32_t path, auto&& each) {
        // Numbers past the table belong to no group here and are passed over.
        if (std::size_t(path) + 1 >= groupsFrom_.size()) return;
        for (std::uint32_t at = groupsFrom_[path]; at < groupsFrom_[path + 1]; ++at) each(groupsOf_[at]);
    };
    // With 100 cards the marks are used from 13 paths on, as 13 * 8 = 104. Both branches leave
    // touched ascending and without repeats, which the binary search below needs.
    if (paths.size() * 8 >= tops_.size()) {
        // A select-all touches most groups: mark them and read the marks in order, without sorting.
        std::vector<char> marked(tops_.size(), 0);
        for (std::uint32_t path : paths) groupsAt(path, [&](std::uint32_t index) { marked[index] = 1; });
        for (std::size_t index = 0; index < marked.size(); ++index)
            if (marked[index]) touched.push_back(std::uint32_t(index));
    } else {
        for (std::uint32_t path : paths) groupsAt(path, [&](std::uint32_t index) { touched.push_back(index); });
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    }
    std::size_t moved = tops_.size(); // the first card whose height changed
    for (std::uint32_t index : touched) {
        const double height = layoutHeight(index);
        // layoutHeight adds the same terms in the same order each time, so an unchanged card
        // compares exactly equal.
        if (height != heights_[index]) {
            heights_[index] = height;
            moved = std::min<std::size_t>(moved, index);
        }
    }
    // Card 0 stays at topPadding, so the loop begins at 1 at the earliest, where index - 1 exists.
    // When no height changed, moved is the card count and nothing runs.
    for (std::size_t index = std::max<std::size_t>(moved, 1); index < tops_.size(); ++index)
        tops_[index] = tops_[index - 1] + heights_[index - 1] + cardSpacing;
    if (moved < tops_.size()) {
        // The same total as in refresh: the last card's bottom plus the padding.
        setContentHeight(tops_.back() + heights_.back() + bottomPadding);
        // Everything below the first card that grew or shrank moves.
        const QRectF from = cardRect(moved);
        viewport()->update(QRect(0, int(std::max(0.0, from.top())) - 1, viewport()->width(), viewport()->height()));
    }
    // Only the touched cards in view repaint; they start at the first card reaching the view.
    const double scroll = verticalScrollBar()->value();
    const double bottom = scroll + viewport()->height();
    // Indices ascend in touched, and so do the bottoms of their cards, which lets the search find
    // the first one that reaches down to the scroll position.
    auto first = std::lower_bound(touched.begin(), touched.end(), scroll, [&](std::uint32_t index, double top) {
        return tops_[index] + heights_[index] < top;
    });
    for (; first != touched.end() && tops_[*first] <= bottom; ++first)
        viewport()->update(cardRect(*first).toAlignedRect());
    return true;
}

double ClutterDuplicatesTab::cardHeight(std::size_t index) const {
    return index < heights_.size() ? heights_[index] : 0;
}

// Content coordinates become viewport ones by taking off the scroll position, so a rect holds only
// until the next scroll. An index outside the layout gives an empty rect.
QRectF ClutterDuplicatesTab::cardRect(std::size_t index) const {
    if (index >= tops_.size()) return {};
    return {sidePadding, tops_[index] - verticalScrollBar()->value(), viewport()->width() - 2 * sidePadding,
            heights_[index]};
}

// Set from the right: the inset, the total, a gap of 10, then the button.
QRectF ClutterDuplicatesTab::suggestRect(std::size_t index) const {
    const QRectF card = cardRect(index);
    const double right = card.right() - cardInset - totalWidth - 10;
    // In a narrow card the button keeps only its symbol, so the keeper's name keeps its room.
    const double nameLeft = card.left() + cardInset + 36 + 10;
    // 18 is the gap between name and button, the 8 + 10 of paintCard. With 400 from nameLeft to
    // right, a button of 180 leaves 202 and keeps its label, while one of 190 leaves 192 and turns
    // compact.
    const bool compact = right - suggestWidth() - 18 - nameLeft < leastKeeperNameWidth;
    const double width = compact ? compactSuggestWidth() : suggestWidth();
    return {right - width, card.top() + (headerHeight - suggestHeight) / 2, width, suggestHeight};
}

// Walks down past the rows above, whose heights can differ with their badges. The rect leaves out
// the divider directly above it, so copy 0 starts one point below the header.
QRectF ClutterDuplicatesTab::copyRect(std::size_t index, std::size_t copy) const {
    const QRectF card = cardRect(index);
    const DuplicateGroup& group = groups()[index];
    double y = card.top() + headerHeight;
    for (std::size_t other = 0; other < copy && other < group.files.size(); ++other)
        y += divider + look(index, other).height();
    y += divider;
    return {card.left() + cardInset, y, card.width() - 2 * cardInset, look(index, copy).height()};
}

// Finds the last card that starts at or above contentY and then checks its bottom. With tops 10
// and 120 and heights of 100, 60 gives card 0, while 5 and 115 give -1, the one above all cards
// and the other in the gap.
int ClutterDuplicatesTab::cardAt(double contentY) const {
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), contentY);
    if (after == tops_.begin()) return -1;
    const auto index = std::size_t(after - tops_.begin() - 1);
    return contentY <= tops_[index] + heights_[index] ? int(index) : -1;
}

// Heights do not depend on the width, so the layout stands; the cards' widths and the compact
// button do follow it and need the repaint.
void ClutterDuplicatesTab::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    viewport()->update();
}

// Draws only cards that meet both the viewport and the area to repaint, and painted_ counts them.
void ClutterDuplicatesTab::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painted_ = 0;
    switch (shows()) {
    case Shows::failed:
        ClutterEmpty::paintFailed(painter, viewport()->rect());
        return;
    case Shows::empty:
        ClutterEmpty::paint(painter, viewport()->rect(), QStringLiteral("clutter.nothing"));
        return;
    case Shows::cards:
        break;
    }
    const double scroll = verticalScrollBar()->value();
    // The search ends one past the last card that starts at or above the scroll position, so the
    // loop steps back one to include a card cut by the top edge.
    const auto first = std::upper_bound(tops_.begin(), tops_.end(), scroll) - tops_.begin();
    for (auto index = std::size_t(std::max<std::ptrdiff_t>(0, first - 1)); index < tops_.size(); ++index) {
        const QRectF card = cardRect(index);
        // Tops ascend, so no later card can be in view either.
        if (card.top() > viewport()->height()) break;
        if (card.bottom() < 0 || !card.intersects(event->rect())) continue;
        paintCard(painter, index);
        ++painted_;
    }
}

// Positions come from cardRect, suggestRect and copyRect, which mousePressEvent asks as well, so a
// press meets what was drawn.
void ClutterDuplicatesTab::paintCard(QPainter& painter, std::size_t index) {
    const DuplicateGroup& group = groups()[index];
    const QRectF card = cardRect(index);
    std::vector<std::string> members;
    for (const DuplicateFile& file : group.files) members.push_back(clutterPathKey(file.path));
    cardGlass(painter, card, 15, model_.selection().state(members) != SelectionState::none);
    paint::strokeInside(painter, card, 15, paint::white(0.09), 1);

    // Header: the keeper's picture, name and figures, the suggestion button and the total.
    const std::string keeper = clutterPathKey(group.suggestedKeep);
    const double cy = card.top() + headerHeight / 2;
    double x = card.left() + cardInset;
    ClutterPicture::paint(painter, QRectF(x, cy - 18, 36, 36), 8, QString::fromStdString(keeper), 64, false,
                          !model_.selection().ageSensitive().contains(keeper), viewport());
    x += 36 + 10;
    const QRectF total(card.right() - cardInset - totalWidth, card.top(), totalWidth, headerHeight);
    painter.setFont(totalFont());
    painter.setPen(paint::colour(Theme::cyan, 0.95));
    painter.drawText(total, Qt::AlignRight | Qt::AlignVCenter, ByteFormat::string(group.reclaimableSize()));
    const QRectF suggest = suggestRect(index);
    const bool suggestHover = suggest.contains(hover());
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::white(suggestHover ? 0.12 : 0.07));
    painter.drawPath(paint::capsule(suggest));
    const double glyph = paint::symbolBox(11.5);
    drawSymbol(painter, QRectF(suggest.left() + 12, suggest.center().y() - glyph / 2, glyph, glyph),
               QStringLiteral("wand.and.stars"), paint::white(0.8), SymbolWeight::medium);
    // A compact button has exactly this width, so the strict comparison leaves its label out.
    if (suggest.width() > compactSuggestWidth()) {
        painter.setFont(suggestFont());
        painter.setPen(paint::white(0.8));
        painter.drawText(suggest.adjusted(12 + glyph + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         text(QStringLiteral("clutter.selectSuggested")));
    }
    const double textRight = suggest.left() - 8 - 10;
    const double nameHeight = paint::lineHeight(nameFont());
    // Centres the name, a gap of 3 and the detail line as one block in the header.
    const double top = cy - (nameHeight + 3 + ClutterDetailText::height()) / 2;
    painter.setFont(nameFont());
    painter.setPen(paint::white(0.94));
    painter.drawText(
        QRectF(x, top, std::max(0.0, textRight - x), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        paint::elide(fileName(keeper), nameFont(), std::max(0.0, textRight - x), Qt::ElideMiddle));
    const QString detail =
        text(QStringLiteral("clutter.copies"), {ClutterFormat::number(std::int64_t(group.files.size()))}) +
        QStringLiteral(" · ") + text(QStringLiteral("clutter.each"), {ByteFormat::string(group.fileSize)});
    ClutterDetailText::paint(painter,
                             QRectF(x, top + nameHeight + 3, std::max(0.0, textRight - x), ClutterDetailText::height()),
                             detail, Qt::ElideRight);

    // One row per copy, keeper first.
    for (std::size_t copy = 0; copy < group.files.size(); ++copy) {
        const DuplicateFile& file = group.files[copy];
        const std::string key = clutterPathKey(file.path);
        const CopyLook looks = look(index, copy);
        const QRectF row = copyRect(index, copy);
        // Drawn before the opacity is set, so the row's own opacity does not touch the divider.
        painter.fillRect(QRectF(row.left(), row.top() - divider, row.width(), divider), paint::white(0.06));
        // Holds the opacity to this one row; the restore at its end brings back the old value for
        // the next.
        painter.save();
        painter.setOpacity(looks.opacity());
        const double rowY = row.center().y();
        double rx = row.left();
        ClutterCheck::paint(painter, QRectF(rx, rowY - 8.5, 17, 17), model_, key);
        rx += 17 + 9;
        ClutterPicture::paint(painter, QRectF(rx, rowY - 13, 26, 26), 6, QString::fromStdString(key), 64, false,
                              !model_.selection().ageSensitive().contains(key), viewport());
        rx += 26 + 9;
        const QRectF reveal(row.right() - ClutterRevealButton::side, rowY - ClutterRevealButton::side / 2,
                            ClutterRevealButton::side, ClutterRevealButton::side);
        const double width = std::max(0.0, reveal.left() - 9 - rx);
        const double pathHeight = paint::lineHeight(pathFont());
        const bool badges = looks.keeper || looks.locked;
        // Has to add up to the steps ty takes below: path, 3, dates, 1 + 3, badge. Otherwise the
        // block no longer sits centred in the row.
        const double block = pathHeight + 3 + ClutterDetailText::height() + (badges ? 1 + Badge::fixedHeight + 3 : 0);
        double ty = rowY - block / 2;
        painter.setFont(pathFont());
        painter.setPen(paint::white(0.88));
        const QString shown = PathFormat::shortPath(QString::fromStdString(key));
        painter.drawText(QRectF(rx, ty, width, pathHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         paint::elide(shown, pathFont(), width, Qt::ElideMiddle));
        ty += pathHeight + 3;
        ClutterDetailText::paint(painter, QRectF(rx, ty, width, ClutterDetailText::height()), dates(file),
                                 Qt::ElideRight);
        ty += ClutterDetailText::height() + 1 + 3;
        if (badges) {
            double bx = rx;
            // A copy can be both: a keeper that may not be chosen shows the lock first, then the
            // keep badge and its reasons.
            if (looks.locked) {
                bx = paintBadge(painter, bx, ty, QStringLiteral("clutter.lastCopy"), paint::colour(Theme::amber),
                                QStringLiteral("lock.fill"));
            }
            if (looks.keeper) {
                bx = paintBadge(painter, bx, ty, QStringLiteral("clutter.keep"), paint::colour(Theme::mint),
                                QStringLiteral("checkmark.seal.fill"));
                for (KeepReason reason : group.keepReasons)
                    bx = paintBadge(painter, bx, ty, keepReasonKey(reason), paint::white(0.7), {});
            }
        }
        ClutterRevealButton::paint(painter, reveal, reveal.contains(hover()));
        painter.restore();
    }
}

// One stop for the suggest button and one per copy, card after card; keyStop has to count the same
// way.
std::size_t ClutterDuplicatesTab::keyStopCount() const {
    if (shows() != Shows::cards) return 0;
    std::size_t count = 0;
    for (const DuplicateGroup& group : groups()) count += 1 + group.files.size();
    return count;
}

// Takes off the stops of each card passed. With cards of 2 and 3 copies there are 3 + 4 = 7 stops:
// index 3 is the second card's suggest button, and index 4 becomes 1 there, its first copy. An
// index past the end gives an empty stop.
PaintedList::KeyStop ClutterDuplicatesTab::keyStop(std::size_t index) const {
    const double scroll = verticalScrollBar()->value();
    // The rect methods answer in viewport coordinates; adding the scroll position back gives
    // content ones, which hold while the list scrolls.
    auto stop = [scroll](const QRectF& rect) { return KeyStop{rect.translated(0, scroll), rect.translated(0, scroll).center()}; };
    for (std::size_t card = 0; card < groups().size(); ++card) {
        const std::size_t stops = 1 + groups()[card].files.size();
        if (index >= stops) {
            index -= stops;
            continue;
        }
        if (index == 0) return stop(suggestRect(card));
        const QRectF row = copyRect(card, index - 1).translated(0, scroll);
        const QPointF reveal(row.right() - ClutterRevealButton::side / 2, row.center().y());
        // The point at left + 8 lies on the 17 wide check, where a press toggles the copy, and
        // reveal is the middle of the reveal button.
        return {row, reveal, StopKind::row, QPointF(row.left() + 8, row.center().y())};
    }
    return {};
}

// Looks for the card under the pointer, then its suggest button, then its rows. Presses in the
// gaps between cards and on the rest of the header do nothing.
void ClutterDuplicatesTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || shows() != Shows::cards) return;
    const QPointF at = event->position();
    const int index = cardAt(at.y() + verticalScrollBar()->value());
    if (index < 0) return;
    const DuplicateGroup& group = groups()[std::size_t(index)];
    if (suggestRect(std::size_t(index)).contains(at)) {
        // This only chooses, so a second press does not clear the choice. The group is a reference
        // into the model's list and is not read again after the call.
        model_.setAll(group.suggestedRemovals, true);
        return;
    }
    for (std::size_t copy = 0; copy < group.files.size(); ++copy) {
        const QRectF row = copyRect(std::size_t(index), copy);
        if (!row.contains(at)) continue;
        const QRectF reveal(row.right() - ClutterRevealButton::side, row.center().y() - ClutterRevealButton::side / 2,
                            ClutterRevealButton::side, ClutterRevealButton::side);
        // The reveal button lies within the row, so it is tested before the toggle that the rest
        // of the row stands for.
        if (reveal.contains(at)) {
            ClutterRevealButton::press(QString::fromStdString(group.files[copy].path), reveal_);
        } else {
            model_.toggleURL(group.files[copy].path);
        }
        return;
    }
}

void ClutterDuplicatesTab::mouseMoveEvent(QMouseEvent* event) {
    PaintedList::mouseMoveEvent(event);
    // Hover is worked out while painting, so a move needs a repaint to change a button's look.
    viewport()->update();
}

bool ClutterDuplicatesTab::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return PaintedList::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    const int index = shows() == Shows::cards ? cardAt(help->pos().y() + verticalScrollBar()->value()) : -1;
    if (index >= 0) {
        const DuplicateGroup& group = groups()[std::size_t(index)];
        for (std::size_t copy = 0; copy < group.files.size(); ++copy) {
            const QRectF row = copyRect(std::size_t(index), copy);
            if (!row.contains(help->pos())) continue;
            // The first 17 points are the check as paintCard draws it. An empty key leaves the tip
            // empty, and so does the middle of the row.
            if (help->pos().x() < row.left() + 17) {
                const QString key = ClutterCheck::tooltipKey(model_, clutterPathKey(group.files[copy].path));
                if (!key.isEmpty()) tip = text(key);
            } else if (help->pos().x() > row.right() - ClutterRevealButton::side) {
                tip = text(QStringLiteral("apps.reveal"));
            }
        }
    }
    // Also reached when the pointer is off every card, so an earlier tip does not linger.
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), tip, viewport());
    }
    // Counts as handled with or without a tip, so the event does not go on to the base class.
    return true;
}

} // namespace vuzavo
