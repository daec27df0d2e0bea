/*
 * Passes clicks and typing to the model and redraws its own state from it. The controls call the
 * model's setters, and the model's changed signal comes back to refresh(), which sets texts, lit
 * chips and visibility from the model alone. Small tables pair each filter and sort order with its
 * text key. The orphans chip moves between two rows as the width requires, and this is checked
 * again after each refresh and resize, because label widths and the visible count line alter the
 * room needed.
 */
#include "VuzavoVuzeraz/Applications/Views/AppsToolbar.h"

#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Shell/RelativeDate.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vuzavo {

namespace {

// One side of the grid / list toggle: a symbol in a 38 by 32 capsule, lit while active.
class ToggleSide : public QAbstractButton {
public:
    ToggleSide(const QString& symbol, const QString& labelKey, QWidget* parent)
        : QAbstractButton(parent), symbol_(symbol) {
        setFixedSize(38, 32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
        // A click flips the checked state by itself, even on the side already lit, so the
        // toolbar's click handlers call refresh() to set it right.
        setCheckable(true);
        // Qualified because the inherited QAbstractButton::text() hides the free function of that
        // name.
        setToolTip(vuzavo::text(labelKey));
        setAccessibleName(vuzavo::text(labelKey));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        if (isChecked()) p.fillPath(paint::capsule(r), paint::white(0.1));
        const double box = paint::symbolBox(11);
        const QRectF symbol(r.center().x() - box / 2, r.center().y() - box / 2, box, box);
        drawSymbol(p, symbol, symbol_,
                   isChecked() ? QBrush(paint::gradient(Theme::spectrumDiagonal(), symbol))
                               : QBrush(paint::white(0.45)),
                   SymbolWeight::bold);
        if (hasFocus()) paint::focusRing(p, r, -1, 1);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Keys that pressOnReturn does not take go to the base class, which handles Space among
        // others.
        if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
    }

private:
    QString symbol_;
};

// The capsule behind the two sides.
class TogglePill : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::capsule(rect()), paint::white(0.06));
        paint::strokeInside(p, rect(), -1, paint::white(0.1), 1);
    }
};

// The 1 by 16 point rule between the filters and the sort chip.
class Rule : public QWidget {
public:
    // Nine wide for a line of one: painted at x = 4, it has 4 free on either side.
    Rule() { setFixedSize(9, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(4, 0, 1, 16), paint::white(0.12));
    }
};

struct FilterLook {
    AppFilter filter;
    const char* key;
};
// Used both as the spacing of the two chip rows and in the width sum of wrapModes(); the two must
// agree or the chips would wrap at the wrong width.
constexpr int modeSpacing = 8;

// The order here is the order of the chips, and entry i belongs to filters_[i]. filterChip() and
// refresh() rely on that match.
constexpr std::array<FilterLook, 5> filterLooks{{
    {AppFilter::all, "apps.filterAll"},
    {AppFilter::unused, "apps.filterUnused"},
    {AppFilter::large, "apps.filterLarge"},
    {AppFilter::store, "apps.filterStore"},
    {AppFilter::thirdParty, "apps.filterThird"},
}};

struct SortLook {
    AppSort sort;
    const char* key;
};
// Supplies only the labels. The order in which clicks step through the sorts comes from
// kAllAppSorts, so a sort added there needs an entry here or its chip has no title.
constexpr std::array<SortLook, 3> sortLooks{{
    {AppSort::name, "apps.sortName"},
    {AppSort::size, "apps.sortSize"},
    {AppSort::lastUsed, "apps.sortUsed"},
}};

} // namespace

QString AppsToolbar::filterKey(AppFilter filter) {
    for (const auto& look : filterLooks) {
        if (look.filter == filter) return QString::fromLatin1(look.key);
    }
    // A filter missing from the table gives an empty key.
    return {};
}

QString AppsToolbar::sortKey(AppSort sort) {
    for (const auto& look : sortLooks) {
        if (look.sort == sort) return QString::fromLatin1(look.key);
    }
    return {};
}

AppSort AppsToolbar::nextSort(AppSort sort) {
    const auto at = std::find(kAllAppSorts.begin(), kAllAppSorts.end(), sort);
    // The last order and one that is not in the list both lead to the first. The end test comes
    // first, so that at + 1 is never formed from the end iterator.
    return at == kAllAppSorts.end() || at + 1 == kAllAppSorts.end() ? kAllAppSorts.front() : *(at + 1);
}

AppsToolbar::AppsToolbar(AppsModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      apps_(new Chip(text(QStringLiteral("module.applications")), QStringLiteral("square.grid.2x2.fill"))),
      orphans_(new Chip(text(QStringLiteral("apps.orphans")), QStringLiteral("shippingbox.and.arrow.backward.fill"))),
      count_(new ValueLabel(paint::font(11, QFont::Normal, paint::Design::monospaced), paint::secondaryText())),
      searchRow_(new QWidget), search_(new SearchField(QStringLiteral("detail.search"))), chipRow_(new ChipRow),
      sort_(new Chip({}, QStringLiteral("arrow.up.arrow.down"))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    modeRow_ = new QHBoxLayout;
    modeRow_->setSpacing(modeSpacing);
    modeRow_->addWidget(apps_);
    modeRow_->addWidget(orphans_);
    modeRow_->addStretch(1);
    count_->setAlignment(Qt::AlignRight);
    modeRow_->addWidget(count_);
    column->addLayout(modeRow_);
    wrapRow_ = new QHBoxLayout;
    wrapRow_->setSpacing(modeSpacing);
    // The row starts with only this stretch; wrapModes() inserts the orphans chip in front of it,
    // which keeps the chip at the left.
    wrapRow_->addStretch(1);
    column->addLayout(wrapRow_);
    connect(apps_, &QAbstractButton::clicked, this, [this] { model_.show(AppsMode::apps); });
    connect(orphans_, &QAbstractButton::clicked, this, [this] { model_.show(AppsMode::orphans); });

    // The search field and the toggle share one container widget, so refresh() can hide the whole
    // row with a single call.
    auto* second = new QHBoxLayout(searchRow_);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(10);
    second->addWidget(search_, 1);
    auto* pill = new TogglePill;
    auto* sides = new QHBoxLayout(pill);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(0);
    grid_ = new ToggleSide(QStringLiteral("square.grid.2x2.fill"), QStringLiteral("apps.viewGrid"), pill);
    list_ = new ToggleSide(QStringLiteral("list.bullet"), QStringLiteral("apps.viewList"), pill);
    sides->addWidget(grid_);
    sides->addWidget(list_);
    second->addWidget(pill);
    column->addWidget(searchRow_);
    connect(search_, &SearchField::textChanged, this,
            [this](const QString& text) { model_.setSearch(text.toStdString()); });
    connect(grid_, &QAbstractButton::clicked, this, [this] {
        // The model is told only of a real change. The refresh below runs regardless, because
        // clicking the side that is already active has just unchecked it and no changed signal
        // would follow.
        if (model_.isList()) model_.setList(false);
        refresh();
    });
    connect(list_, &QAbstractButton::clicked, this, [this] {
        if (!model_.isList()) model_.setList(true);
        refresh();
    });

    for (const auto& look : filterLooks) {
        auto* chip = new Chip(text(QString::fromLatin1(look.key)));
        if (look.filter == AppFilter::unused) {
            // Converts the age from seconds to whole days: a count of 7776000 divided by 86400
            // gives 90. When no text comes back for the days, a plain number stands in.
            const QString days = RelativeDate::days(int(kUnusedAppAge.count() / 86400));
            chip->setToolTip(QStringLiteral("> ") + (days.isEmpty() ? QStringLiteral("90") : days));
        }
        // Copied out so that each chip's handler holds its own filter value.
        const AppFilter filter = look.filter;
        connect(chip, &QAbstractButton::clicked, this, [this, filter] {
            // Clicking the chip of the current filter leaves the model alone.
            if (model_.listFilter().filter != filter) model_.setFilter(filter);
        });
        filters_.push_back(chip);
        chipRow_->add(chip);
    }
    chipRow_->add(new Rule);
    chipRow_->add(sort_);
    column->addWidget(chipRow_);
    // The current order is read at the moment of the click, so a sort set elsewhere is stepped on
    // from correctly.
    connect(sort_, &QAbstractButton::clicked, this, [this] { model_.setSort(nextSort(model_.listFilter().sort)); });

    connect(&model_, &AppsModel::changed, this, &AppsToolbar::refresh);
    // Must come after all the chips and buttons exist, since refresh() touches every one of them.
    refresh();
}

Chip* AppsToolbar::filterChip(AppFilter filter) const {
    for (std::size_t i = 0; i < filterLooks.size(); ++i) {
        if (filterLooks[i].filter == filter) return filters_[i];
    }
    // Callers must expect null for a filter without a chip.
    return nullptr;
}

QString AppsToolbar::countText() const {
    // Qualified because this member function hides the free function of the same name. The number
    // is that of the visible list, so it follows the search and the filter.
    return vuzavo::countText(QStringLiteral("apps.count"), qint64(model_.visibleList()->size()));
}

void AppsToolbar::refresh() {
    const bool apps = model_.mode() == AppsMode::apps;
    apps_->setSelected(apps);
    orphans_->setSelected(!apps);
    count_->setVisible(apps);
    searchRow_->setVisible(apps);
    chipRow_->setVisible(apps);
    if (apps) count_->setText(countText());
    const QString search = QString::fromStdString(model_.listFilter().search);
    // While the user types, the model already holds the same text and the field is left alone;
    // only a search changed from elsewhere is written into it.
    if (search_->text() != search) search_->setText(search);
    grid_->setChecked(!model_.isList());
    list_->setChecked(model_.isList());
    for (std::size_t i = 0; i < filterLooks.size(); ++i)
        filters_[i]->setSelected(filterLooks[i].filter == model_.listFilter().filter);
    sort_->setTitle(text(sortKey(model_.listFilter().sort)));
    // This chip names an order and is not switched on or off, so it is never lit.
    sort_->setSelected(false);
    // Comes last, as it measures the chips and the count line with their new texts and visibility.
    wrapModes();
}

void AppsToolbar::resizeEvent(QResizeEvent* event) {
    wrapModes();
    QWidget::resizeEvent(event);
}

// Not a mere query: it really moves the chip to suit the given width, and the chip stays there
// until the next wrapModes() call.
int AppsToolbar::heightFor(int width) {
    wrapModes(width);
    return sizeHint().height();
}

void AppsToolbar::wrapModes() { wrapModes(width()); }

void AppsToolbar::wrapModes(int width) {
    // The chips' own widths, as the bold selected label is wider than the plain one.
    int needed = apps_->sizeHint().width() + modeSpacing + orphans_->sizeHint().width();
    // isHidden() tells whether the count itself was hidden; isVisible() would also be false while
    // the toolbar is not on screen yet. With chips of 120 and 100 and a count of 60, the sum is
    // 120 + 8 + 100 = 228 without the count and 296 with it, so a width of 290 wraps only in
    // applications mode.
    if (!count_->isHidden()) needed += modeSpacing + count_->sizeHint().width();
    // A narrow column takes the second chip to a line of its own (an empty line takes no room).
    const bool wrap = width < needed;
    // Leaves the layouts untouched unless the chip has to move, so an ordinary resize does not
    // trigger another layout pass.
    if (wrap == isWrapped()) return;
    if (wrap) {
        // Taken out of one row before it enters the other, so that no two layouts manage the same
        // chip.
        modeRow_->removeWidget(orphans_);
        wrapRow_->insertWidget(0, orphans_);
    } else {
        wrapRow_->removeWidget(orphans_);
        // Position 1 is right after the applications chip and before the stretch, where the
        // constructor first put it.
        modeRow_->insertWidget(1, orphans_);
    }
    // The rows' own layouts forget their sizes; the column keeps its old one until told.
    layout()->invalidate();
}

// Read from the layout itself instead of a separate flag, so the answer cannot drift from where
// the chip really is.
bool AppsToolbar::isWrapped() const { return wrapRow_->indexOf(orphans_) >= 0; }

} // namespace vuzavo
