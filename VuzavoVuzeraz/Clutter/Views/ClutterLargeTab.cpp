/*
 * Supplies the large-files list with its filter controls and the parts of a row that are specific
 * to it. The search field and chips write their choice to the model, and updateFilters() copies
 * the model's criteria back into the controls, so the model holds the filter state. Rows are read
 * by index from the visible items; usageLines() feeds both the measuring and the painting of the
 * trailing column, which keeps the two in agreement.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterLargeTab.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDetailText.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vuzavo {

using daziru::clutter::ClutterFile;
using daziru::clutter::ClutterReason;
using daziru::clutter::FileKind;

namespace {
// Shared by trailingWidth() and paintTrailing(), so the first usage line is measured in the font
// it is drawn with.
QFont usageFont() { return paint::font(10.5, QFont::Normal); }

// Cuts the path at its last slash: "/a/b.mov" gives "/a". A file directly under the root, such as
// "/b.mov", has its slash at 0 and would give an empty folder, hence the special case. A path
// without a slash comes through whole.
QString folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return PathFormat::shortPath(QString::fromStdString(folder));
}
} // namespace

ClutterLargeTab::ClutterLargeTab(ClutterModel& model, QWidget* parent)
    : ClutterItemsTab(model, ClutterTab::large, parent), search_(new SearchField(QStringLiteral("detail.search"))) {
    filterLayout_->addWidget(search_);
    connect(search_, &SearchField::textChanged, this, [this](const QString& typed) {
        // Every keystroke filters at once, without an animation.
        model_.setLargeSearch(typed.toStdString());
    });
    kinds_.row = addChipRow();
    sizes_ = addChipRow();
    // Chips are added in the order of kAllClutterSizeFilters, and updateFilters() finds them again
    // by that same position.
    for (ClutterSizeFilter filter : kAllClutterSizeFilters) {
        // Apart from "any", the enumerator's numeric value is itself the byte count shown in the
        // title.
        const QString title = filter == ClutterSizeFilter::any
                                  ? text(QStringLiteral("clutter.anySize"))
                                  : QStringLiteral("≥ ") + ByteFormat::string(static_cast<std::int64_t>(filter));
        sizes_->add(makeChip(title, {}, [this, filter] {
            set([&](const Animation& animation) { model_.setLargeSize(filter, animation); });
        }));
    }
    ages_ = addChipRow();
    addAgeChips(ages_,
                [this](ClutterAgeFilter age, const Animation& animation) { model_.setLargeAge(age, animation); });
    refresh();
}

const std::vector<daziru::clutter::ClutterFile>& ClutterLargeTab::visibleItems() const { return model_.visibleLarge(); }

void ClutterLargeTab::updateFilters() {
    const QString typed = QString::fromStdString(model_.largeCriteria().search);
    // Written only on a difference, so text the user has just typed, which already reached the
    // model, is not set again in the field.
    if (search_->text() != typed) search_->setText(typed);

    updateKindChips(
        kinds_, model_.largeKinds(), model_.largeCriteria().kind,
        [this](std::optional<FileKind> kind, const Animation& animation) { model_.setLargeKind(kind, animation); });
    for (std::size_t index = 0; index < kAllClutterSizeFilters.size(); ++index) {
        // The unchecked cast relies on the row holding nothing but Chips, one per size filter.
        static_cast<Chip*>(sizes_->item(int(index)))
            ->setSelected(model_.largeCriteria().size == kAllClutterSizeFilters[index]);
    }
    selectAge(ages_, model_.largeCriteria().age);
}

// Returns one or two lines, never none, so callers may use front() unchecked. Only a last-used
// date that came from Spotlight counts as an opening; a date from another source is passed over,
// and the file reads as never opened, followed by its modification day if it has one.
QStringList ClutterLargeTab::usageLines(const ClutterFile& file) {
    if (file.lastUsedSource == daziru::clutter::UsageDateSource::spotlight && file.lastUsedDate) {
        return {text(QStringLiteral("clutter.opened"), {ClutterFormat::ago(*file.lastUsedDate)})};
    }
    QStringList lines{text(QStringLiteral("clutter.neverOpened"))};
    if (file.modificationDate)
        lines << text(QStringLiteral("clutter.changed"), {ClutterFormat::day(*file.modificationDate)});
    return lines;
}

void ClutterLargeTab::paintSecond(std::size_t index, QPainter& painter, const QRectF& rect) const {
    const ClutterFile& file = (*visible_)[index];
    double x = rect.left();
    const double cy = rect.center().y();
    // A file can carry both reasons. Each paintBadge() call returns the x where the next item
    // starts, so the folder text moves left when a badge is absent.
    if (file.reasons.contains(ClutterReason::large)) {
        x = paintBadge(painter, x, cy, QStringLiteral("clutter.badgeLarge"), paint::colour(Theme::cyan),
                       QStringLiteral("scalemass.fill"));
    }
    if (file.reasons.contains(ClutterReason::old)) {
        x = paintBadge(painter, x, cy, QStringLiteral("clutter.badgeOld"), paint::colour(Theme::amber),
                       QStringLiteral("clock.fill"));
    }
    // The width is held at zero or more in case the badges use up the row: x at 320 with a right
    // edge of 300 would otherwise give -20. Eliding on the left keeps the end of the folder path,
    // its most specific part.
    ClutterDetailText::paint(painter, QRectF(x, rect.top(), std::max(0.0, rect.right() - x), rect.height()),
                             folderOf(file.path), Qt::ElideLeft);
}

QString ClutterLargeTab::sizeNote(std::size_t index) const {
    const ClutterFile& file = (*visible_)[index];
    return ClutterFormat::onDisk(file.logicalSize, file.allocatedSize);
}

double ClutterLargeTab::trailingWidth(std::size_t index) const {
    const QStringList lines = usageLines((*visible_)[index]);
    double width = paint::textWidth(lines.front(), usageFont());
    if (lines.size() > 1) width = std::max(width, paint::textWidth(lines[1], ClutterDetailText::font()));
    // The wider line decides, rounded up so that a fraction does not clip the text: widths of 80.2
    // and 95.4 give 96.
    return std::ceil(width);
}

void ClutterLargeTab::paintTrailing(std::size_t index, QPainter& painter, const QRectF& rect) const {
    const QStringList lines = usageLines((*visible_)[index]);
    const double first = paint::lineHeight(usageFont());
    // Includes the gap of 3 above the second line, so one or two lines are centred as a block.
    // With line heights of 13 and 12 the block is 28 high: it starts 14 above the centre, and the
    // second line starts 16 below the block's top.
    const double second = lines.size() > 1 ? 3 + ClutterDetailText::height() : 0;
    const double top = rect.center().y() - (first + second) / 2;
    painter.setFont(usageFont());
    painter.setPen(paint::white(0.6));
    painter.drawText(QRectF(rect.left(), top, rect.width(), first), Qt::AlignRight | Qt::AlignVCenter, lines.front());
    if (lines.size() > 1) {
        const QRectF line(rect.left(), top + first + 3, rect.width(), ClutterDetailText::height());
        painter.setFont(ClutterDetailText::font());
        painter.setPen(paint::secondaryText());
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, lines[1]);
    }
}

} // namespace vuzavo
