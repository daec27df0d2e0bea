/*
 * Lets the user search and select the items of one category, and passes selection changes on as
 * requests. refilter builds the shown state: it reads the category through source_, fills visible_
 * with the indices of the matching items, derives selection_ from them, hands the category and
 * visible_ to the list, then has updateTexts bring the other widgets in line. Typing, setQuery and
 * refresh all lead there. The indices in visible_ fit the category as it was at the last refilter,
 * so a change to its items must be followed by refresh before they are used again.
 */
#include "VuzavoVuzeraz/Cleanup/Views/DetailPanel.h"

#include "DaziruPlatform/SearchText.h"
#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailBackButton.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailCountLabel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailHeader.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailItemList.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

// Left and right margin of the column: 420 - 2 * 22 leaves 376 points for the search field and the
// list.
constexpr int sidePadding = 22;

QString categoryTitle(const std::string& id) {
    return vuzavo::text(QStringLiteral("category.") + QString::fromStdString(id));
}

} // namespace

// Ends with a first refresh, so source is called before the constructor returns and must already
// be able to answer. An empty source counts as no category.
DetailPanel::DetailPanel(std::string categoryID, Source source, QWidget* parent)
    : QWidget(parent), categoryID_(std::move(categoryID)), source_(std::move(source)), back_(new DetailBackButton),
      search_(new SearchField(QStringLiteral("detail.search"))), selectAll_(new SelectAllControl),
      count_(new DetailCountLabel), list_(new DetailItemList(this)),
      done_(new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"))) {
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse events that the panel leaves unhandled stop here instead of going on to its parent
    // widget.
    setAttribute(Qt::WA_NoMousePropagation);
    // Made in the body because header_ is declared before back_: in the initialiser list it would
    // be built from a pointer not yet set.
    header_ = new DetailHeader(back_, nullptr);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sidePadding, 30, sidePadding, 44);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addSpacing(18);
    search_->setFixedHeight(34);
    column->addWidget(search_);
    column->addSpacing(14);
    auto* selectionRow = new QHBoxLayout;
    selectionRow->setContentsMargins(2, 0, 2, 0);
    selectionRow->addWidget(selectAll_, 0, Qt::AlignVCenter);
    selectionRow->addStretch(1);
    selectionRow->addWidget(count_, 0, Qt::AlignVCenter);
    // The widgets were created without a parent; adding them to the column, or to a row that joins
    // it, makes the panel their parent and owner.
    column->addLayout(selectionRow);
    column->addSpacing(10);
    // The one entry with a stretch factor, so the list takes the height that the fixed parts
    // leave.
    column->addWidget(list_, 1);
    column->addSpacing(14);
    column->addWidget(done_);

    connect(static_cast<DetailBackButton*>(back_), &QAbstractButton::clicked, this, &DetailPanel::closeRequested);
    connect(done_, &QAbstractButton::clicked, this, &DetailPanel::closeRequested);
    connect(search_, &SearchField::textChanged, this, [this] { refilter(); });
    connect(selectAll_, &SelectAllControl::selectAll, this, [this](bool selected) {
        const ScanCategory* category = source_ ? source_() : nullptr;
        // visible_ holds each index at most once, so equal sizes mean that every item is shown.
        // That is also the case when a search text happens to match them all.
        if (category && visible_.size() == category->items.size()) {
            // Everything is shown: no list of tens of thousands of names to build and look up.
            emit itemsSelectionRequested(categoryID_, std::nullopt, selected);
            return;
        }
        std::set<std::string> ids;
        if (category) {
            for (std::uint32_t index : visible_) {
                // The end hint makes an insertion cheap when ids arrive in ascending order; in
                // another order the set is still right, just slower to build.
                ids.insert(ids.end(), category->items[index].id);
            }
        }
        // Without a category the set is empty and names no item, unlike std::nullopt, which stands
        // for all of them.
        emit itemsSelectionRequested(categoryID_, ids, selected);
    });
    refresh();
}

// The model is held by reference in the source, so it must outlive any refresh of the panel.
// Passing it as the context of the lambda connections drops them when it is destroyed.
DetailPanel::DetailPanel(ScanModel& model, std::string categoryID, QWidget* parent)
    : DetailPanel(
          categoryID, [&model, categoryID] { return model.category(categoryID); }, parent) {
    connect(&model, &ScanModel::changed, this, &DetailPanel::refresh);
    connect(this, &DetailPanel::itemsSelectionRequested, &model,
            [&model](const std::string& id, const std::optional<std::set<std::string>>& ids, bool selected) {
                model.setItems(id, ids, selected);
            });
    connect(this, &DetailPanel::itemToggleRequested, &model,
            [&model](const std::string& itemID, const std::string& id) { model.toggleItem(itemID, id); });
    connect(this, &DetailPanel::closeRequested, &model, [&model] { model.closeDetails(); });
}

DetailPanel::~DetailPanel() = default;

void DetailPanel::refresh() { refilter(); }

QString DetailPanel::query() const { return search_->text(); }

void DetailPanel::setQuery(const QString& query) {
    search_->setText(query);
    // Called directly, so the new query takes effect whether or not setText emits textChanged; a
    // second pass would give the same result.
    refilter();
}

bool DetailPanel::hasCategory() const { return source_ && source_() != nullptr; }

// Walks the items once, so the indices come out ascending and without duplicates, which the
// select-all shortcut and the row order rely on.
std::vector<std::uint32_t> DetailPanel::visibleItems(const std::vector<ScanItem>& items, const QString& query) {
    std::vector<std::uint32_t> visible;
    const daziru::platform::SearchText search(query.toStdString());
    // An empty search keeps everything, so the full size is reserved; for a real search the number
    // of hits is unknown and the vector grows as needed.
    visible.reserve(search.isEmpty() ? items.size() : 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ScanItem& item = items[i];
        if (search.matches(item.title) || (item.subtitle && search.matches(*item.subtitle))) {
            visible.push_back(std::uint32_t(i));
        }
    }
    return visible;
}

SelectionState DetailPanel::selection(const std::vector<ScanItem>& items, const std::vector<std::uint32_t>& visible) {
    std::size_t selected = 0;
    for (std::uint32_t index : visible) {
        if (items[index].selected) {
            ++selected;
        }
    }
    // Tested before the comparison with visible.size(), or an empty list would count as fully
    // selected. 0 of 0 gives none, 2 of 5 gives some, 5 of 5 gives all.
    if (selected == 0) {
        return SelectionState::none;
    }
    return selected == visible.size() ? SelectionState::all : SelectionState::some;
}

double DetailPanel::barFraction(std::int64_t bytes, std::int64_t largest) {
    // 50 of 200 bytes gives 0.25. The test also keeps a largest item of 0 bytes from becoming a
    // divisor.
    return largest >= 1 ? double(bytes) / double(largest) : 0.0;
}

void DetailPanel::refilter() {
    const ScanCategory* category = source_ ? source_() : nullptr;
    if (category) {
        visible_ = visibleItems(category->items, search_->text());
        selection_ = selection(category->items, visible_);
    } else {
        visible_.clear();
        selection_ = SelectionState::none;
    }
    // The list keeps plain pointers, so it is told again after every refill: the category may be
    // another object, or null, and the rows behind visible_ have changed.
    list_->setSource(category, &visible_);
    updateTexts();
}

QString DetailPanel::selectionLine() const {
    const ScanCategory* category = source_ ? source_() : nullptr;
    if (!category) {
        return {};
    }
    // Both sizes cover the whole category whatever the search hides, while countText counts just
    // the visible items.
    return vuzavo::text(QStringLiteral("detail.selected"),
                        {ByteFormat::string(category->selectedBytes()), ByteFormat::string(category->bytes)});
}

QString DetailPanel::countText() const {
    // Qualified because the member countText would otherwise hide the function of the same name.
    return vuzavo::countText(QStringLiteral("items.count"), qint64(visible_.size()));
}

// False without a category, although visible_ is empty then too: "nothing found" differs from
// "nothing to show".
bool DetailPanel::showsEmpty() const { return hasCategory() && visible_.empty(); }

void DetailPanel::updateTexts() {
    const ScanCategory* category = source_ ? source_() : nullptr;
    // Without its category the panel draws nothing.
    for (QWidget* child : {header_, static_cast<QWidget*>(search_), static_cast<QWidget*>(selectAll_), count_,
                           static_cast<QWidget*>(list_), static_cast<QWidget*>(done_)}) {
        child->setVisible(category != nullptr);
    }
    // The hidden widgets keep their last texts; they are set anew when a category is there again.
    if (!category) {
        return;
    }
    static_cast<DetailHeader*>(header_)->setContent(QString::fromStdString(category->symbol),
                                                    categoryTitle(category->id), selectionLine());
    selectAll_->setState(selection_);
    static_cast<DetailCountLabel*>(count_)->setText(countText());
}

QAbstractScrollArea* DetailPanel::list() const { return list_; }

QRect DetailPanel::rowRect(int visibleIndex) const { return list_->rowRect(visibleIndex); }

QSize DetailPanel::sizeHint() const { return {panelWidth, 740}; }

void DetailPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint::sidePanel(p, QRectF(rect()), 0.7, 0.6);
}

void DetailPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepted before the signal, and the panel is not touched after it, since a receiver may
        // react by closing the panel.
        event->accept();
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DetailPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Escape reaches the panel from the start; the search field waits to be clicked.
    if (!isAncestorOf(focusWidget()) || focusWidget() == nullptr) {
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vuzavo
