/*
 * Lays out a filter block over a row list and keeps both in step with one model. Each change
 * signal from the model runs refresh, which takes the rows, brings the chips in line and then
 * decides which parts are visible. Clicks travel the other way: a chip's action goes through set,
 * which hands the subclass's setter an animation to apply. The constructor connects the signal but
 * does not refresh, because the hooks refresh calls are still pure virtual at that point.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterListTab.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterEmpty.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterKindLabels.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vuzavo {

ClutterListTab::ClutterListTab(ClutterModel& model, ClutterTab tab, QWidget* parent)
    : QWidget(parent), model_(model), tab_(tab), filters_(new QWidget(this)), list_(nullptr) {
    filterLayout_ = new QVBoxLayout(filters_);
    filterLayout_->setContentsMargins(24, 12, 24, 0);
    filterLayout_->setSpacing(9);
    // The list gets the tab twice: as the source of its rows and as its parent widget.
    list_ = new ClutterRowList(model_, *this, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filters_);
    layout->addWidget(list_, 1);
    connect(&model_, &ClutterModel::changed, this, &ClutterListTab::refresh);
}

// Failure is asked first, so a failed finder shows as failed even when the model still counts some
// results.
ClutterListTab::Shows ClutterListTab::shows() const {
    if (failed()) return Shows::failed;
    return hasResults() ? Shows::list : Shows::empty;
}

bool ClutterListTab::hasResults() const { return model_.count(tab_) > 0; }

bool ClutterListTab::failed() const { return model_.failed(tab_); }

void ClutterListTab::refresh() {
    const Shows now = shows();
    const bool listed = now == Shows::list;
    // The rows come first: a subclass may hold a pointer into the model, and everything below must
    // see the new list.
    readRows();
    if (listed) updateFilters();
    filters_->setVisible(listed);
    // The list stays visible when there are no results, since it draws the empty seal; only a
    // failure hides it and uncovers the tab's own painting.
    list_->setVisible(now != Shows::failed);
    list_->refresh();
    // The tab itself paints only the empty and failed states; repainting it would repaint the list.
    if (now != shown_) update();
    // The optional starts without a value, so the first refresh differs from it whatever the state
    // and repaints the tab.
    shown_ = now;
}

// The change runs before this returns, which is why the chip actions can pass lambdas that capture
// by reference.
void ClutterListTab::set(const std::function<void(const Animation&)>& change) {
    change(Motion::choose(Animation::spring(0.25, 0.85)));
}

ChipRow* ClutterListTab::addChipRow() {
    auto* row = new ChipRow(filters_);
    filterLayout_->addWidget(row);
    return row;
}

Chip* ClutterListTab::makeChip(const QString& title, const QString& symbol, std::function<void()> action) {
    auto* chip = new Chip(title, symbol);
    connect(chip, &Chip::clicked, this, [action = std::move(action)] { action(); });
    return chip;
}

// The setter is copied into each chip's action, because the click comes long after this call has
// ended.
void ClutterListTab::addAgeChips(ChipRow* row, std::function<void(ClutterAgeFilter, const Animation&)> setAge) {
    for (ClutterAgeFilter filter : kAllClutterAgeFilters) {
        const bool any = filter == ClutterAgeFilter::any;
        const QString title =
            any ? text(QStringLiteral("clutter.anyAge")) : QStringLiteral("> ") + ClutterFormat::span(filter);
        row->add(makeChip(title, any ? QString() : QStringLiteral("clock"), [this, filter, setAge] {
            set([&](const Animation& animation) { setAge(filter, animation); });
        }));
    }
}

// Item n of the row is taken to be filter n, so nothing may be put in the row ahead of the age
// chips.
void ClutterListTab::selectAge(ChipRow* row, ClutterAgeFilter age) {
    for (std::size_t index = 0; index < kAllClutterAgeFilters.size(); ++index) {
        static_cast<Chip*>(row->item(int(index)))->setSelected(age == kAllClutterAgeFilters[index]);
    }
}

void ClutterListTab::updateKindChips(
    KindChips& chips, const std::vector<daziru::clutter::FileKind>& kinds,
    std::optional<daziru::clutter::FileKind> current,
    std::function<void(std::optional<daziru::clutter::FileKind>, const Animation&)> setKind) {
    // The built flag tells a row never filled from one filled for no kinds: both have an empty
    // list, and without the flag the all-kinds chip read below would not exist.
    if (!chips.built || kinds != chips.shown) {
        chips.row->clear();
        chips.row->add(makeChip(text(QStringLiteral("clutter.allKinds")), {}, [this, setKind] {
            set([&](const Animation& animation) { setKind(std::nullopt, animation); });
        }));
        for (auto kind : kinds) {
            chips.row->add(
                makeChip(text(ClutterKindLabels::key(kind)), ClutterKindLabels::symbol(kind), [this, kind, setKind] {
                    set([&](const Animation& animation) { setKind(kind, animation); });
                }));
        }
        chips.shown = kinds;
        chips.built = true;
    }
    static_cast<Chip*>(chips.row->item(0))->setSelected(!current);
    // Kinds sit one place after the all-kinds chip: with two kinds and the second one current,
    // index 1 selects item 2.
    for (std::size_t index = 0; index < chips.shown.size(); ++index) {
        static_cast<Chip*>(chips.row->item(int(index) + 1))->setSelected(current == chips.shown[index]);
    }
}

double ClutterListTab::paintBadge(QPainter& painter, double x, double centerY, const QString& key, const QColor& tint,
                                  const QString& symbol) {
    const QString title = text(key);
    const double width = Badge::widthFor(title, symbol);
    Badge::paint(painter, QRectF(x, centerY - Badge::fixedHeight / 2.0, width, Badge::fixedHeight), title, tint,
                 symbol);
    return x + width + 5;
}

void ClutterListTab::paintEvent(QPaintEvent*) {
    // The list shows the empty seal itself.
    if (shows() != Shows::failed) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ClutterEmpty::paintFailed(painter, rect());
}

} // namespace vuzavo
