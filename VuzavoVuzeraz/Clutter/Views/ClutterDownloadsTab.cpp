/*
 * Fills the downloads tab's filter rows and composes the second line of each item. Chips only pass
 * a choice to the model; updateFilters reads the criteria back from it, so the chips show the
 * model's state rather than the last click. The items are the model's own list, handed on by
 * reference.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterDownloadsTab.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterChipDivider.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDetailText.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterKindLabels.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

using daziru::clutter::DownloadItem;
using daziru::clutter::FileKind;
using daziru::clutter::InstallerStatus;

ClutterDownloadsTab::ClutterDownloadsTab(ClutterModel& model, QWidget* parent)
    : ClutterItemsTab(model, ClutterTab::downloads, parent) {
    kinds_.row = addChipRow();
    ages_ = addChipRow();
    addAgeChips(ages_,
                [this](ClutterAgeFilter age, const Animation& animation) { model_.setDownloadsAge(age, animation); });
    ages_->add(new ClutterChipDivider);
    sort_ = makeChip({}, QStringLiteral("arrow.up.arrow.down"), [this] {
        // Works out the other order at the click, from the order then in force. The lambda below
        // holds it by reference, so set has to call it before this handler returns.
        const auto other = model_.downloadsCriteria().sort == ClutterDownloadSort::size ? ClutterDownloadSort::age
                                                                                        : ClutterDownloadSort::size;
        set([&](const Animation& animation) { model_.setDownloadsSort(other, animation); });
    });
    ages_->add(sort_);
    // updateFilters uses both rows and the order chip, so they have to exist by now.
    refresh();
}

const std::vector<daziru::clutter::DownloadItem>& ClutterDownloadsTab::visibleItems() const {
    return model_.visibleDownloads();
}

void ClutterDownloadsTab::updateFilters() {
    updateKindChips(
        kinds_, model_.downloadKinds(), model_.downloadsCriteria().kind,
        [this](std::optional<FileKind> kind, const Animation& animation) { model_.setDownloadsKind(kind, animation); });
    selectAge(ages_, model_.downloadsCriteria().age);
    // The order chip names the order in force and is never drawn selected.
    sort_->setTitle(text(model_.downloadsCriteria().sort == ClutterDownloadSort::size
                             ? QStringLiteral("clutter.sortSize")
                             : QStringLiteral("clutter.sortAge")));
    sort_->setSelected(false);
}

// Up to three parts, the later ones each with a separator in front, so a missing date or starter
// leaves no stray dot. A directory reads as a folder whatever its kind says.
QString ClutterDownloadsTab::detailLine(const DownloadItem& item) {
    QString line = text(item.isDirectory ? QStringLiteral("clutter.kindFolder") : ClutterKindLabels::key(item.kind));
    if (item.dateAdded)
        line += QStringLiteral(" · ") + text(QStringLiteral("clutter.added"), {ClutterFormat::ago(*item.dateAdded)});
    if (item.startedBy) line += QStringLiteral(" · ") + ClutterFormat::startedBy(item);
    return line;
}

void ClutterDownloadsTab::paintSecond(std::size_t index, QPainter& painter, const QRectF& rect) const {
    const DownloadItem& item = (*visible_)[index];
    // x moves right past each badge drawn; without badges the text starts at the left edge.
    double x = rect.left();
    const double cy = rect.center().y();
    if (item.installerStatus.value == InstallerStatus::Case::installed) {
        x = paintBadge(painter, x, cy, QStringLiteral("clutter.installed"), paint::colour(Theme::mint),
                       QStringLiteral("checkmark.circle.fill"));
    }
    if (item.isCloudOnly) {
        x = paintBadge(painter, x, cy, QStringLiteral("clutter.cloudOnly"), paint::colour(Theme::blue),
                       QStringLiteral("icloud.fill"));
    }
    // Badges may use up the row, and the width then stops at 0 instead of going negative.
    ClutterDetailText::paint(painter, QRectF(x, rect.top(), std::max(0.0, rect.right() - x), rect.height()),
                             detailLine(item), Qt::ElideRight);
}

} // namespace vuzavo
