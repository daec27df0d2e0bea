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

constexpr int sidePadding = 22;

QString categoryTitle(const std::string& id) {
    return vuzavo::text(QStringLiteral("category.") + QString::fromStdString(id));
}

} // namespace

DetailPanel::DetailPanel(std::string categoryID, Source source, QWidget* parent)
    : QWidget(parent), m_categoryID(std::move(categoryID)), m_source(std::move(source)), m_back(new DetailBackButton),
      m_search(new SearchField(QStringLiteral("detail.search"))), m_selectAll(new SelectAllControl),
      m_count(new DetailCountLabel), m_list(new DetailItemList(this)),
      m_done(new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"))) {
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    m_header = new DetailHeader(m_back, nullptr);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sidePadding, 30, sidePadding, 44);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addSpacing(18);
    m_search->setFixedHeight(34);
    column->addWidget(m_search);
    column->addSpacing(14);
    auto* selectionRow = new QHBoxLayout;
    selectionRow->setContentsMargins(2, 0, 2, 0);
    selectionRow->addWidget(m_selectAll, 0, Qt::AlignVCenter);
    selectionRow->addStretch(1);
    selectionRow->addWidget(m_count, 0, Qt::AlignVCenter);
    column->addLayout(selectionRow);
    column->addSpacing(10);
    column->addWidget(m_list, 1);
    column->addSpacing(14);
    column->addWidget(m_done);

    connect(static_cast<DetailBackButton*>(m_back), &QAbstractButton::clicked, this, &DetailPanel::closeRequested);
    connect(m_done, &QAbstractButton::clicked, this, &DetailPanel::closeRequested);
    connect(m_search, &SearchField::textChanged, this, [this] { refilter(); });
    connect(m_selectAll, &SelectAllControl::selectAll, this, [this](bool selected) {
        const ScanCategory* category = m_source ? m_source() : nullptr;
        if (category && m_visible.size() == category->items.size()) {
            // Everything is shown: no list of tens of thousands of names to build and look up.
            emit itemsSelectionRequested(m_categoryID, std::nullopt, selected);
            return;
        }
        std::set<std::string> ids;
        if (category) {
            for (std::uint32_t index : m_visible) {
                ids.insert(ids.end(), category->items[index].id);
            }
        }
        emit itemsSelectionRequested(m_categoryID, ids, selected);
    });
    refresh();
}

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

QString DetailPanel::query() const { return m_search->text(); }

void DetailPanel::setQuery(const QString& query) {
    m_search->setText(query);
    refilter();
}

bool DetailPanel::hasCategory() const { return m_source && m_source() != nullptr; }

std::vector<std::uint32_t> DetailPanel::visibleItems(const std::vector<ScanItem>& items, const QString& query) {
    std::vector<std::uint32_t> visible;
    const daziru::platform::SearchText search(query.toStdString());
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
    if (selected == 0) {
        return SelectionState::none;
    }
    return selected == visible.size() ? SelectionState::all : SelectionState::some;
}

double DetailPanel::barFraction(std::int64_t bytes, std::int64_t largest) {
    return largest >= 1 ? double(bytes) / double(largest) : 0.0;
}

void DetailPanel::refilter() {
    const ScanCategory* category = m_source ? m_source() : nullptr;
    if (category) {
        m_visible = visibleItems(category->items, m_search->text());
        m_selection = selection(category->items, m_visible);
    } else {
        m_visible.clear();
        m_selection = SelectionState::none;
    }
    m_list->setSource(category, &m_visible);
    updateTexts();
}

QString DetailPanel::selectionLine() const {
    const ScanCategory* category = m_source ? m_source() : nullptr;
    if (!category) {
        return {};
    }
    return vuzavo::text(QStringLiteral("detail.selected"),
                        {ByteFormat::string(category->selectedBytes()), ByteFormat::string(category->bytes)});
}

QString DetailPanel::countText() const {
    return vuzavo::countText(QStringLiteral("items.count"), qint64(m_visible.size()));
}

bool DetailPanel::showsEmpty() const { return hasCategory() && m_visible.empty(); }

void DetailPanel::updateTexts() {
    const ScanCategory* category = m_source ? m_source() : nullptr;
    // Without its category the panel draws nothing.
    for (QWidget* child : {m_header, static_cast<QWidget*>(m_search), static_cast<QWidget*>(m_selectAll), m_count,
                           static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_done)}) {
        child->setVisible(category != nullptr);
    }
    if (!category) {
        return;
    }
    static_cast<DetailHeader*>(m_header)->setContent(QString::fromStdString(category->symbol),
                                                     categoryTitle(category->id), selectionLine());
    m_selectAll->setState(m_selection);
    static_cast<DetailCountLabel*>(m_count)->setText(countText());
}

QAbstractScrollArea* DetailPanel::list() const { return m_list; }

QRect DetailPanel::rowRect(int visibleIndex) const { return m_list->rowRect(visibleIndex); }

QSize DetailPanel::sizeHint() const { return {panelWidth, 740}; }

void DetailPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint::sidePanel(p, QRectF(rect()), 0.7, 0.6);
}

void DetailPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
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
