/*
 * Paints the model's rows as a scrolling list and turns mouse and keys into zooming, marking and
 * hovering. Control runs in a circle: an input calls the model, and the model's changed signal
 * brings refresh(), which sets the content height, follows a hover made on the chart and repaints.
 * The nodes stay with the model; painting, hit tests and key stops work by index into its rows and
 * share one geometry, in content coordinates that start above the scrolled view. Accessible
 * interfaces are cached by node pointer and have to be dropped when the rows are replaced.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderList.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensIconPainter.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensRowAccessible.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumeList.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using daziru::clutter::DiskNode;
using daziru::clutter::DiskNodeFlag;
using daziru::clutter::DiskNodeKind;

namespace {
// Row geometry, leading to trailing: inset, mark, icon, the name column, size, chevron.
constexpr double leading = 13;
constexpr double trailing = 10;
constexpr double gap = 9;
constexpr double markSide = 18;
constexpr double iconSide = 28;
constexpr double chevronWidth = 8;
constexpr double sizeMinimum = 70;
constexpr double spacerMinimum = 4;
constexpr double nameHeight = 16;
constexpr double lineGap = 3;
// As tall as a badge, so a badge fills the second line exactly.
constexpr double secondLine = Badge::fixedHeight;
constexpr double badgeGap = 6;
} // namespace

LensFolderList::LensFolderList(DiskLensModel& model, QWidget* parent)
    : PaintedList(parent), model_(model), scroll_(new Ease(0.25, 0, this)) {
    LensRowAccessible::install();
    takeKeyStops();
    // Rows beyond either end fade under a chevron, as in every list that scrolls.
    cue_ = new StripCue(this, Qt::Vertical);
    // The ease only supplies values; the scroll bar holds the real position, which is why
    // refresh() reloads the ease from it before a new run.
    connect(scroll_, &Ease::valueChanged, this,
            [this](double value) { verticalScrollBar()->setValue(static_cast<int>(std::lround(value))); });
    connect(&model_, &DiskLensModel::changed, this, &LensFolderList::refresh);
    refresh();
}

// Qt's accessibility registry would keep the interfaces after the list is gone, and they were made
// with a pointer to it.
LensFolderList::~LensFolderList() { dropAccessibleRows(); }

void LensFolderList::refresh() {
    const auto& rows = model_.rows();
    // Another generation means the cached interfaces belong to earlier rows, so they go before one
    // can be looked up by an outdated node pointer.
    if (model_.rowsGeneration() != shownRowsKey_) {
        dropAccessibleRows();
        shownRowsKey_ = model_.rowsGeneration();
    }
    // Without a focus this is 0, which paintRows() takes as a sign to leave the size bars empty.
    focusSize_ = model_.focus() ? model_.overlay().size(*model_.focus()) : 0;
    // Two points above the first row, as in rowRect(), then a height and a spacing for each row,
    // and ten points below. resizeEvent() repeats this sum, so the two must change together.
    setContentHeight(2 + static_cast<double>(rows.size()) * (rowHeight + spacing) + 10);
    // Follow the chart: bring a row hovered on the sunburst to the middle.
    const DiskNode* hovered = model_.hoveredRow();
    // Scrolls once for a newly hovered node, and only if the hover came from the chart. Following
    // a hover made in this list would pull the row away from under the pointer.
    if (hovered && model_.rowHoverFromChart() && hovered != scrolledTo_) {
        auto found = std::find(rows.begin(), rows.end(), hovered);
        if (found != rows.end()) {
            const QRectF row = rowRect(static_cast<std::size_t>(found - rows.begin()));
            const double middle = row.center().y() - viewport()->height() / 2.0;
            // From where the list stands now, which the user may have scrolled since.
            scroll_->setTarget(verticalScrollBar()->value());
            // Ends the ease at the current position first, so the run to the new target starts
            // there and not at an older value.
            scroll_->finish();
            // Near either end a row cannot reach the middle, so the target is held to the scroll
            // range. With a view 400 high, a row centred at 1000 asks for 800, and one centred at
            // 100 asks for -100 and gets 0.
            scroll_->setTarget(std::clamp(middle, 0.0, static_cast<double>(verticalScrollBar()->maximum())));
            if (Motion::reduced() || !isVisible()) scroll_->finish();
        }
    }
    // Recorded on every refresh, null included, so leaving a row on the chart and coming back to
    // it scrolls again.
    scrolledTo_ = hovered;
    viewport()->update();
}

void LensFolderList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    setContentHeight(2 + static_cast<double>(rows().size()) * (rowHeight + spacing) + 10);
}

// The result is in content coordinates; the scroll offset has to be taken off to get a place in
// the viewport.
QRectF LensFolderList::rowRect(std::size_t index) const {
    return {2, 2 + static_cast<double>(index) * (rowHeight + spacing), viewport()->width() - 4.0, rowHeight};
}

// Gives a half-open range, held to the row count, so an empty list yields 0 and 0. If rows and
// spacing made steps of 56, an offset of 100 in a view 200 high would give 1 and 6: 98 / 56 is 1,
// 298 / 56 is 5, plus one. The floor at 0 matters because a negative double must not be cast to an
// unsigned type.
std::pair<std::size_t, std::size_t> LensFolderList::rowsInView() const {
    const double top = scrollOffset();
    const auto first = static_cast<std::size_t>(std::max(0.0, (top - 2) / (rowHeight + spacing)));
    const auto last = static_cast<std::size_t>(std::max(0.0, (top + viewport()->height() - 2) / (rowHeight + spacing)));
    return {std::min(first, rows().size()), std::min(last + 1, rows().size())};
}

// A node counts as fully selected when it or a folder above it is in the selection, so the walk
// goes up to the root. That answer comes before the model's partial set is asked.
SelectionState LensFolderList::state(const DiskNode& node) const {
    const auto& selection = model_.selection();
    for (const DiskNode* up = &node; up; up = up->parent()) {
        if (selection.contains(up)) return SelectionState::all;
    }
    return model_.partial().contains(&node) ? SelectionState::some : SelectionState::none;
}

std::vector<LensRowBadge> LensFolderList::badges(const DiskNode& node) const {
    std::vector<LensRowBadge> result;
    const auto& environment = model_.environment();
    // Only the Trash folder's own row says so, not every item inside it.
    if (model_.isInTrash(node) && (!node.parent() || !model_.isInTrash(*node.parent())))
        result.push_back({QStringLiteral("lens.inTrash"), QStringLiteral("trash.fill"), paint::white(0.7)});
    // This runs for each painted row, so the path is built only when there is a set to look it up
    // in.
    const bool listed = !environment.cloudOnlyPaths.empty() || !environment.unreadablePaths.empty();
    const std::string path = listed ? node.path() : std::string();
    if (node.isCloudOnly() || (listed && environment.cloudOnlyPaths.contains(path)))
        result.push_back({QStringLiteral("lens.cloud"), QStringLiteral("icloud.fill"), paint::colour(Theme::cyan)});
    if (node.flags().contains(DiskNodeFlag::unreadable) || (listed && environment.unreadablePaths.contains(path)))
        result.push_back({QStringLiteral("lens.noAccess"), QStringLiteral("lock.fill"), paint::colour(Theme::magenta)});
    // A node flagged as another volume gets that badge and is not asked for a refusal. Items in
    // the Trash show no refusal either.
    if (node.flags().contains(DiskNodeFlag::otherVolume)) {
        result.push_back(
            {QStringLiteral("lens.volume"), QStringLiteral("externaldrive.fill"), paint::colour(Theme::amber)});
    } else if (auto refusal = model_.refusal(node); refusal && !model_.isInTrash(node)) {
        // A place the removal refuses is locked with its reason rather than offered.
        const auto look = LensFormat::reason(DiskLensModel::keptReason(*refusal));
        result.push_back({look.title, look.symbol, paint::white(0.7)});
    }
    // Decided apart from the badges above, so a package can show its kind next to a lock or a
    // cloud.
    if (node.kind() == DiskNodeKind::package) {
        result.push_back({QStringLiteral("lens.package"), QStringLiteral("shippingbox.fill"),
                          paint::colour(Theme::mixPerceptual(Theme::violet, Theme::white, 0.35))});
    } else if (node.kind() == DiskNodeKind::symbolicLink) {
        result.push_back({QStringLiteral("lens.link"), QStringLiteral("arrow.turn.up.right"), paint::white(0.7)});
    }
    return result;
}

// Takes the numbers and badges from the same sources as paintRows(), so the spoken row agrees with
// the drawn one.
QString LensFolderList::accessibleText(const DiskNode& node) const {
    auto name = node.name();
    QStringList parts{QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                      ByteFormat::string(model_.overlay().size(node)),
                      countText(QStringLiteral("lens.files"), model_.overlay().fileCount(node))};
    for (const auto& badge : badges(node)) parts.push_back(text(badge.key));
    return parts.join(QStringLiteral(", "));
}

// The reverse of rowRect() for the vertical axis; x is not looked at. The spacing under a row
// belongs to no row: with rows of 50 and a spacing of 6, a y of 108 falls in step 1 with 52 left
// over, which is past the row. A negative y is turned away before the cast to an unsigned index.
std::optional<std::size_t> LensFolderList::rowAt(QPointF point) const {
    const double y = point.y() + scrollOffset() - 2;
    if (y < 0) return std::nullopt;
    const auto index = static_cast<std::size_t>(y / (rowHeight + spacing));
    if (index >= rows().size() || y - static_cast<double>(index) * (rowHeight + spacing) > rowHeight)
        return std::nullopt;
    return index;
}

// A row that cannot be entered is toggled wherever it is hit, so a click beside the mark still has
// an effect. An index past the end is ignored.
void LensFolderList::activate(std::size_t index, bool onMark) {
    if (index >= rows().size()) return;
    const DiskNode& node = *rows()[index];
    if (!onMark && model_.canEnter(node)) {
        model_.zoom(node);
    } else {
        model_.toggle(node);
    }
}

void LensFolderList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.translate(0, -scrollOffset());
    paintRows(painter, scrollOffset(), viewport()->height());
}

// Expects a painter already shifted by the scroll offset, with top and height naming the visible
// stretch of the content.
void LensFolderList::paintRows(QPainter& p, double top, double height) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    const QFont sizeFont = paint::font(11.5, QFont::Medium, paint::Design::monospaced);
    const QFont filesFont = paint::font(9.5, QFont::Normal, paint::Design::monospaced);
    // Brings the pointer into content coordinates, so it can be compared with rowRect().
    const QPointF pointer = hover() + QPointF(0, top);
    const auto& rows = this->rows();
    const std::size_t first = static_cast<std::size_t>(std::max(0.0, (top - 2) / (rowHeight + spacing)));
    for (std::size_t i = first; i < rows.size(); ++i) {
        const QRectF row = rowRect(i);
        // Rows run downwards, so the first one below the view ends the work; the cost follows the
        // view's height, not the number of rows.
        if (row.top() > top + height) break;
        const DiskNode& node = *rows[i];
        const SelectionState selected = state(node);
        // The model's hover covers a row pointed at on the chart, the pointer test a row under the
        // mouse here.
        const bool hovered = model_.hoveredRow() == &node || row.contains(pointer);
        const auto arcColour = model_.color(node);
        const QColor colour = arcColour ? paint::colour(*arcColour) : paint::white(0.25);
        const double middle = row.center().y();
        cardGlass(p, row, 13, hovered || selected != SelectionState::none);
        paint::strokeInside(p, row, 13, hovered ? colour : paint::white(0.09), hovered ? 1.4 : 1);
        p.fillPath(paint::capsule(QRectF(row.left() + 4, middle - 13, 3, 26)), colour);

        double x = row.left() + leading;
        // True when the full selection comes from a folder above and not from the node itself.
        // Such a mark is painted like that of a node that cannot be selected.
        const bool covered = selected == SelectionState::all && !model_.selection().contains(&node);
        SelectionMark::paintMark(p, QRectF(x, middle - markSide / 2, markSide, markSide), selected,
                                 model_.isSelectable(node) && !covered);
        x += markSide + gap;
        const LensIcon& icon = model_.icon(node);
        LensIconPainter::paint(p, icon,
                               QRect(static_cast<int>(x), static_cast<int>(middle - iconSide / 2),
                                     static_cast<int>(iconSide), static_cast<int>(iconSide)));
        x += iconSide + gap;

        // Trailing side: the chevron keeps its place when hidden.
        double right = row.right() - trailing;
        if (model_.canEnter(node))
            drawSymbol(p, QRectF(right - chevronWidth, middle - 5, chevronWidth, 10), QStringLiteral("chevron.right"),
                       paint::white(0.5), SymbolWeight::bold);
        right -= chevronWidth + gap;
        const std::int64_t size = model_.overlay().size(node);
        const QString sizeText = ByteFormat::string(size);
        // The column is at least 70 points wide, so usual sizes line up from row to row; a longer
        // text widens it at the cost of the name.
        const double sizeWidth = std::max(sizeMinimum, paint::textWidth(sizeText, sizeFont));
        p.setFont(sizeFont);
        p.setPen(paint::white(0.9));
        p.drawText(QRectF(right - sizeWidth, row.top(), sizeWidth, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                   sizeText);
        // In a row 360 wide with a size column of 70, this ends at 350 - 17 - 70 - 22 = 241 from
        // the row's left edge. The name starts at 77, which leaves it 164.
        right -= sizeWidth + gap + spacerMinimum + gap;

        // The name over a line of the size bar, the badges and the file count.
        const double room = std::max(0.0, right - x);
        const double columnTop = middle - (nameHeight + lineGap + secondLine) / 2;
        auto name = node.name();
        p.setFont(nameFont);
        p.setPen(paint::white(0.94));
        p.drawText(QRectF(x, columnTop, room, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(
                       QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), Qt::ElideMiddle, room));
        const double lineTop = columnTop + nameHeight + lineGap;
        const QString files = countText(QStringLiteral("lens.files"), model_.overlay().fileCount(node));
        const double filesWidth = paint::textWidth(files, filesFont);
        const auto rowBadges = badges(node);
        double badgesWidth = 0;
        for (const auto& badge : rowBadges) badgesWidth += Badge::widthFor(text(badge.key), badge.symbol) + badgeGap;
        // The bar takes what the count and the badges leave over. Of 164 points, a count of 50 and
        // one badge of 44 with its gap leave 164 - 50 - 50 - 6 = 58; when nothing is left it is 0
        // and the badges move up to the start.
        const double barWidth = std::max(0.0, room - filesWidth - badgesWidth - badgeGap);
        const QRectF bar(x, lineTop + (secondLine - 4) / 2, barWidth, 4);
        p.fillPath(paint::capsule(bar), paint::white(0.08));
        // The node's share of the focused folder, held to 0 to 1; a folder size below 1 gives 0
        // and avoids the division.
        const double fraction =
            focusSize_ >= 1 ? std::clamp(static_cast<double>(size) / static_cast<double>(focusSize_), 0.0, 1.0) : 0;
        // A share above zero is drawn at least 4 points wide, so small items stay visible: 2
        // percent of a 58-point bar would be just over 1 point.
        if (fraction > 0 && barWidth > 0)
            p.fillPath(paint::capsule(QRectF(x, bar.top(), std::max(4.0, barWidth * fraction), 4)), colour);
        double bx = x + barWidth + badgeGap;
        for (const auto& badge : rowBadges) {
            const QString title = text(badge.key);
            const double width = Badge::widthFor(title, badge.symbol);
            Badge::paint(p, QRectF(bx, lineTop, width, Badge::fixedHeight), title, badge.tint, badge.symbol);
            bx += width + badgeGap;
        }
        p.setFont(filesFont);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(bx, lineTop, filesWidth + 1, secondLine), Qt::AlignLeft | Qt::AlignVCenter, files);
    }
}

// The mark is placed as in paintRows(), so its centre lies within the strip that
// mouseReleaseEvent() takes for the mark.
PaintedList::KeyStop LensFolderList::keyStop(std::size_t index) const {
    const QRectF row = rowRect(index);
    const QRectF mark(row.left() + leading, row.center().y() - markSide / 2, markSide, markSide);
    return {row, row.center(), StopKind::row, mark.center()};
}

// Escape goes up one folder and puts the current stop on the folder just left. It is passed to the
// base class during a scan, at the topmost folder, or with a modifier other than the keypad's.
void LensFolderList::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const DiskNode* from = model_.focus();
    if (plain && event->key() == Qt::Key_Escape && model_.phase() != LensPhase::scanning && from && from->parent()) {
        model_.zoom(*from->parent());
        // Read after the zoom, since the folder just left is looked for among its parent's rows;
        // if it is not listed, the current stop is not set here.
        const auto& now = rows();
        if (auto found = std::find(now.begin(), now.end(), from); found != now.end()) {
            setCurrentStop(std::size_t(found - now.begin()));
        }
        event->accept();
        return;
    }
    PaintedList::keyPressEvent(event);
}

void LensFolderList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    auto index = rowAt(event->position());
    if (!index) return;
    const QRectF row = rowRect(*index);
    const double markLeft = row.left() + leading;
    const double x = event->position().x();
    // The mark's strip reaches half a gap beyond it on both sides. It is drawn from 15 to 33, and
    // a click from 10.5 to 37.5 counts as on the mark.
    activate(*index, x >= markLeft - gap / 2 && x <= markLeft + markSide + gap / 2);
}

void LensFolderList::mouseMoveEvent(QMouseEvent* event) {
    PaintedList::mouseMoveEvent(event);
    auto index = rowAt(event->position());
    const DiskNode* node = index ? rows()[*index] : nullptr;
    // The model is told only of a change, not of each move within a row. A hover that came from
    // the chart is taken over even when the row is the same, which also stops refresh() from
    // scrolling to it.
    if (node != model_.hoveredRow() || model_.rowHoverFromChart()) model_.setRowHover(node);
}

void LensFolderList::leaveEvent(QEvent* event) {
    PaintedList::leaveEvent(event);
    // Clears a hover made in this list and leaves one from the chart alone, as that does not
    // depend on the pointer being here.
    if (!model_.rowHoverFromChart() && model_.hoveredRow()) model_.setRowHover(nullptr);
}

// Registers an interface on the first request for a node and returns the same id until the cache
// is dropped, so a row keeps its identity between queries.
unsigned LensFolderList::accessibleRow(const DiskNode* node) {
    if (auto found = accessibleRows_.find(node); found != accessibleRows_.end()) return found->second;
    const unsigned id = QAccessible::registerAccessibleInterface(new LensRowAccessible(this, node));
    accessibleRows_.emplace(node, id);
    return id;
}

// Qt deletes the interface behind each id here, so the map is emptied at once and no dead id can
// be handed out.
void LensFolderList::dropAccessibleRows() {
    for (const auto& [_, id] : accessibleRows_) QAccessible::deleteAccessibleInterface(id);
    accessibleRows_.clear();
}

} // namespace vuzavo
