#include "VuzavoVuzeraz/Clutter/Views/ClutterDownloadsTab.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterChipDivider.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterChipRow.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDetailText.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterKindLabels.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

using daziru::clutter::DownloadItem;
using daziru::clutter::FileKind;
using daziru::clutter::InstallerStatus;

ClutterDownloadsTab::ClutterDownloadsTab(ClutterModel& model, QWidget* parent) : ClutterListTab(model, parent)
{
    kinds_ = addChipRow();
    ages_ = addChipRow();
    for (ClutterAgeFilter filter : kAllClutterAgeFilters) {
        const bool any = filter == ClutterAgeFilter::any;
        const QString title = any ? text(QStringLiteral("clutter.anyAge")) : QStringLiteral("> ") + ClutterFormat::span(filter);
        ages_->add(makeChip(title, any ? QString() : QStringLiteral("clock"), [this, filter] {
            set([&](const Animation& animation) { model_.setDownloadsAge(filter, animation); });
        }));
    }
    ages_->add(new ClutterChipDivider);
    sort_ = makeChip({}, QStringLiteral("arrow.up.arrow.down"), [this] {
        const auto other = model_.downloadsSort() == ClutterDownloadSort::size ? ClutterDownloadSort::age : ClutterDownloadSort::size;
        set([&](const Animation& animation) { model_.setDownloadsSort(other, animation); });
    });
    ages_->add(sort_);
    refresh();
}

bool ClutterDownloadsTab::hasResults() const
{
    return model_.downloads() && !model_.downloads()->empty();
}

bool ClutterDownloadsTab::failed() const
{
    return model_.failed(ClutterTab::downloads);
}

void ClutterDownloadsTab::readRows()
{
    if (hasResults()) {
        visible_ = model_.visibleDownloads();
    } else {
        visible_.clear();
    }
}

void ClutterDownloadsTab::updateFilters()
{
    const std::vector<FileKind> kinds = model_.downloadKinds();
    if (!kindsBuilt_ || kinds != shownKinds_) {
        kinds_->clear();
        kinds_->add(makeChip(text(QStringLiteral("clutter.allKinds")), {}, [this] {
            set([&](const Animation& animation) { model_.setDownloadsKind(std::nullopt, animation); });
        }));
        for (FileKind kind : kinds) {
            kinds_->add(makeChip(text(ClutterKindLabels::key(kind)), ClutterKindLabels::symbol(kind), [this, kind] {
                set([&](const Animation& animation) { model_.setDownloadsKind(kind, animation); });
            }));
        }
        shownKinds_ = kinds;
        kindsBuilt_ = true;
    }
    const auto kind = model_.downloadsKind();
    static_cast<Chip*>(kinds_->item(0))->setSelected(!kind);
    for (std::size_t index = 0; index < shownKinds_.size(); ++index) {
        static_cast<Chip*>(kinds_->item(int(index) + 1))->setSelected(kind == shownKinds_[index]);
    }
    for (std::size_t index = 0; index < kAllClutterAgeFilters.size(); ++index) {
        static_cast<Chip*>(ages_->item(int(index)))->setSelected(model_.downloadsAge() == kAllClutterAgeFilters[index]);
    }
    // The order chip names the order in force and is never drawn selected.
    sort_->setTitle(text(model_.downloadsSort() == ClutterDownloadSort::size ? QStringLiteral("clutter.sortSize")
                                                                            : QStringLiteral("clutter.sortAge")));
    sort_->setSelected(false);
}

QString ClutterDownloadsTab::detailLine(const DownloadItem& item)
{
    QString line = text(item.isDirectory ? QStringLiteral("clutter.kindFolder") : ClutterKindLabels::key(item.kind));
    if (item.dateAdded) line += QStringLiteral(" · ") + text(QStringLiteral("clutter.added"), {ClutterFormat::ago(*item.dateAdded)});
    return line;
}

void ClutterDownloadsTab::paintSecond(std::size_t index, QPainter& painter, const QRectF& rect) const
{
    const DownloadItem& item = visible_[index];
    double x = rect.left();
    const double badgeTop = rect.center().y() - Badge::fixedHeight / 2.0;
    auto badge = [&](const QString& key, const RGB& tint, const QString& symbol) {
        const QString title = text(key);
        const double width = Badge::widthFor(title, symbol);
        Badge::paint(painter, QRectF(x, badgeTop, width, Badge::fixedHeight), title, paint::colour(tint), symbol);
        x += width + 5;
    };
    if (item.installerStatus.value == InstallerStatus::Case::installed) {
        badge(QStringLiteral("clutter.installed"), Theme::mint, QStringLiteral("checkmark.circle.fill"));
    }
    if (item.isCloudOnly) badge(QStringLiteral("clutter.cloudOnly"), Theme::blue, QStringLiteral("icloud.fill"));
    ClutterDetailText::paint(painter, QRectF(x, rect.top(), std::max(0.0, rect.right() - x), rect.height()),
                             detailLine(item), Qt::ElideRight);
}

} // namespace vuzavo
