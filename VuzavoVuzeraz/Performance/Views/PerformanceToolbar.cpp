/*
 * Shows the section tabs and, below them, the controls or painted text that belong to the section
 * the model has open. Clicks and typing go straight to the model; the widgets take their state
 * back from it in refresh, which has to run after each model change for the strip to be right. The
 * section decides the height through sizeHint. The widgets are placed in layoutRows and the count,
 * live state and notice are drawn in paintEvent, both from the same row constants, so these must
 * change together.
 */
#include "VuzavoVuzeraz/Performance/Views/PerformanceToolbar.h"

#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

namespace {

constexpr int tabsHeight = Chip::fixedHeight;
constexpr int rowGap = 12;
constexpr int secondRow = 32;

struct Tab {
    PerformanceSection section;
    const char* key;
    const char* symbol;
};
// The array order is the order of the chips on screen, and refresh pairs chip i with entry i to
// find the selected tab.
constexpr Tab tabDefinitions[] = {
    {PerformanceSection::maintenance, "performance.tabMaintenance", "wrench.and.screwdriver.fill"},
    {PerformanceSection::launch, "performance.tabLaunch", "power"},
    {PerformanceSection::consumers, "performance.tabConsumers", "flame.fill"},
    {PerformanceSection::health, "performance.tabHealth", "waveform.path.ecg"},
};
// Key i labels filter i of kAllPerformanceLaunchFilters. The constructor loops over that array's
// size, so a filter added there needs its key here at the same position.
constexpr const char* filterKeys[] = {"performance.filterAll", "performance.filterUser", "performance.filterGlobal",
                                      "performance.filterOff", "performance.filterProblems"};

} // namespace

PerformanceToolbar::PerformanceToolbar(PerformanceModel& model, QWidget* parent)
    : QWidget(parent), model_(model), selectAll_(new SelectAllControl(SelectionState::none, this)),
      search_(new SearchField(QStringLiteral("detail.search"), this)), tabRow_(new ChipRow(this)),
      filterRow_(new ChipRow(this)) {
    tabRow_->setSpacing(8);
    for (const auto& tab : tabDefinitions) {
        auto* chip = new Chip(text(QString::fromLatin1(tab.key)), QString::fromLatin1(tab.symbol), false);
        connect(chip, &QAbstractButton::clicked, this, [this, section = tab.section] { model_.show(section); });
        tabs_.push_back(chip);
        tabRow_->add(chip);
    }
    for (std::size_t i = 0; i < kAllPerformanceLaunchFilters.size(); ++i) {
        auto* chip = new Chip(text(QString::fromLatin1(filterKeys[i])), {}, false);
        connect(chip, &QAbstractButton::clicked, this, [this, filter = kAllPerformanceLaunchFilters[i]] {
            // A click on the filter already in force stops here, so the model is not set to the
            // value it holds.
            if (model_.launchFilter() != filter) model_.setLaunchFilter(filter);
        });
        filters_.push_back(chip);
        filterRow_->add(chip);
    }
    // Tab follows the drawing: the section chips, then the row below them.
    setTabOrder(tabs_.back(), selectAll_);
    setTabOrder(selectAll_, search_);
    connect(selectAll_, &SelectAllControl::selectAll, this, [this](bool on) { model_.selectAll(on); });
    connect(search_, &SearchField::textChanged, this,
            [this](const QString& value) { model_.setLaunchSearch(value.toStdString()); });
    setAttribute(Qt::WA_TranslucentBackground);
    // Runs last because it walks tabs_ and filters_, which must be filled first; it also hides the
    // controls of the other sections before the first showing.
    refresh();
}

// Health needs the tabs alone. Maintenance and consumers add 12 + 32 = 44 points for the second
// row, and launch adds a further 12 + chip height + 4 for the filters. The owner must ask again
// after a section change, since the result follows the model.
QSize PerformanceToolbar::sizeHint() const {
    int rows = model_.section() == PerformanceSection::health   ? 0
               : model_.section() == PerformanceSection::launch ? 2
                                                                : 1;
    int height = tabsHeight;
    if (rows >= 1) height += rowGap + secondRow;
    if (rows == 2) height += rowGap + Chip::fixedHeight + 4;
    return QSize(600, height);
}

void PerformanceToolbar::refresh() {
    for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->setSelected(tabDefinitions[i].section == model_.section());
    for (std::size_t i = 0; i < filters_.size(); ++i)
        filters_[i]->setSelected(kAllPerformanceLaunchFilters[i] == model_.launchFilter());
    selectAll_->setState(model_.selectionState());
    // Without a task that can run here there is nothing to select.
    const auto& tasks = model_.tasks();
    selectAll_->setEnabled(
        std::any_of(tasks.begin(), tasks.end(), [](const PerformanceTaskRow& row) { return row.isAvailable; }));
    QString query = QString::fromStdString(model_.launchSearch());
    // Text the user has just typed comes back from the model through here; writing only a
    // differing value leaves the field alone in that case.
    if (search_->text() != query) search_->setText(query);
    bool maintenance = model_.section() == PerformanceSection::maintenance;
    bool launch = model_.section() == PerformanceSection::launch;
    selectAll_->setVisible(maintenance);
    search_->setVisible(launch);
    filterRow_->setVisible(launch);
    layoutRows();
    // The section may have changed, and sizeHint with it, so a layout above has to ask for the
    // size again.
    updateGeometry();
    // The count, the live state and the notice are painted, not widgets, so nothing else would
    // redraw them when the model changes.
    update();
}

void PerformanceToolbar::resizeEvent(QResizeEvent*) { layoutRows(); }

void PerformanceToolbar::layoutRows() {
    // The rows keep 2 points above and below their chips.
    tabRow_->setGeometry(0, -2, width(), tabsHeight + 4);
    int y = tabsHeight + rowGap;
    // Select-all and the search field share this place; refresh shows at most one of them, and
    // neither for consumers and health.
    selectAll_->setGeometry(0, y, selectAll_->sizeHint().width(), secondRow);
    // The 120 points kept free on the right are for the painted count. A width of 600 gives a
    // field of 480; at 200 the floor applies, giving 120 instead of 80.
    search_->setGeometry(0, y, std::max(120, width() - 120), SearchField::fixedHeight);
    const int filterY = y + secondRow + rowGap;
    filterRow_->setGeometry(0, filterY - 2, width(), Chip::fixedHeight + 4);
}

void PerformanceToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same band as the second row in layoutRows, so text centred in it lines up with the
    // controls there.
    QRectF row(0, tabsHeight + rowGap, width(), secondRow);
    QFont mono = paint::font(11, QFont::Normal, paint::Design::monospaced);
    switch (model_.section()) {
    case PerformanceSection::maintenance:
    case PerformanceSection::launch: {
        qint64 count = model_.section() == PerformanceSection::maintenance ? qint64(model_.tasks().size())
                                                                           : qint64(model_.visibleLaunchRows().size());
        p.setFont(mono);
        p.setPen(paint::secondaryText());
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, countText(QStringLiteral("items.count"), count));
        break;
    }
    case PerformanceSection::consumers: {
        bool paused = model_.isPaused();
        // Half of the dot's 7 points is taken off the centre to place it in the middle of the row.
        QRectF dot(0, row.center().y() - 3.5, 7, 7);
        // Live, the dot glows mint.
        paint::withShadow(p, dot, paint::colour(Theme::mint, paused ? 0 : 0.8), 4, {}, [&](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(paused ? paint::white(0.3) : paint::colour(Theme::mint));
            q.drawEllipse(dot);
        });
        p.setFont(paint::font(11, QFont::DemiBold, paint::Design::monospaced));
        p.setPen(paint::white(0.6));
        QString state = text(paused ? "performance.paused" : "performance.live");
        // The text starts at 15: the 7 points of the dot and a gap of 8.
        p.drawText(row.adjusted(15, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, state);
        if (const auto& notice = model_.consumerNotice()) {
            // Measured while the painter still has the state's font, so this must come before the
            // next setFont. A state 40 points wide puts the notice at 15 + 40 + 8 = 63.
            double left = 15 + paint::textWidth(state, p.font()) + 8;
            p.setFont(paint::font(11.5, QFont::Medium));
            p.setPen(paint::colour(Theme::cyan, 0.9));
            QRectF area = row.adjusted(left, 0, 0, 0);
            p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(p.font()).elidedText(*notice, Qt::ElideMiddle, area.width()));
        }
        break;
    }
    case PerformanceSection::health:
        break;
    }
}

} // namespace vuzavo
