#include "VuzavoVuzeraz/Clutter/Views/ClutterListTab.h"

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterChipRow.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterEmpty.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vuzavo {

ClutterListTab::ClutterListTab(ClutterModel& model, QWidget* parent)
    : QWidget(parent), model_(model), filters_(new QWidget(this)), list_(nullptr)
{
    filterLayout_ = new QVBoxLayout(filters_);
    filterLayout_->setContentsMargins(24, 12, 24, 0);
    filterLayout_->setSpacing(9);
    list_ = new ClutterRowList(model_, *this, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filters_);
    layout->addWidget(list_, 1);
    connect(&model_, &ClutterModel::changed, this, &ClutterListTab::refresh);
}

ClutterListTab::Shows ClutterListTab::shows() const
{
    if (failed()) return Shows::failed;
    return hasResults() ? Shows::list : Shows::empty;
}

void ClutterListTab::refresh()
{
    const bool listed = shows() == Shows::list;
    readRows();
    if (listed) updateFilters();
    filters_->setVisible(listed);
    list_->setVisible(listed);
    list_->refresh();
    update();
}

void ClutterListTab::set(const std::function<void(const Animation&)>& change)
{
    change(Motion::choose(Animation::spring(0.25, 0.85)));
}

ClutterChipRow* ClutterListTab::addChipRow()
{
    auto* row = new ClutterChipRow(filters_);
    filterLayout_->addWidget(row);
    return row;
}

Chip* ClutterListTab::makeChip(const QString& title, const QString& symbol, std::function<void()> action)
{
    auto* chip = new Chip(title, symbol);
    connect(chip, &Chip::clicked, this, [action = std::move(action)] { action(); });
    return chip;
}

void ClutterListTab::paintEvent(QPaintEvent*)
{
    const Shows now = shows();
    if (now == Shows::list) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (now == Shows::failed) {
        ClutterEmpty::paintFailed(painter, rect());
    } else {
        ClutterEmpty::paint(painter, rect(), QStringLiteral("clutter.nothing"));
    }
}

} // namespace vuzavo
