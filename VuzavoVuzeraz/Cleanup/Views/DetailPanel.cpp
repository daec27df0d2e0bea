#include "VuzavoVuzeraz/Cleanup/Views/DetailPanel.h"

#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Cleanup/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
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
constexpr int rowHeight = 40;
constexpr int rowSpacing = 5;
constexpr int rowPitch = rowHeight + rowSpacing;
constexpr int listPadding = 2;

QString categoryTitle(const std::string& id)
{
    return vuzavo::text(QStringLiteral("category.") + QString::fromStdString(id));
}

// Spaces and tabs only: the needle keeps line breaks, as the field cannot hold any anyway.
QString trimmedNeedle(const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && blank(query.at(start))) {
        ++start;
    }
    while (end > start && blank(query.at(end - 1))) {
        --end;
    }
    return query.mid(start, end - start);
}

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Case-insensitive containment of an ASCII needle (already lower case) in UTF-8 text. Bytes of
// multi-byte characters never equal an ASCII byte, so no false match can start inside one.
bool containsAscii(const std::string& haystack, const std::string& needle)
{
    if (needle.size() > haystack.size()) {
        return false;
    }
    const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                   [](char a, char b) { return lowerAscii(a) == b; });
    return found != haystack.end();
}

// The back chevron in its ring.
class BackButton : public QAbstractButton {
public:
    explicit BackButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(30, 30);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(vuzavo::text(QStringLiteral("detail.done")));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath circle;
        circle.addEllipse(r);
        p.fillPath(circle, paint::white(0.08));
        paint::strokeInside(p, r, -1, paint::white(0.12), 1);
        const double box = paint::symbolBox(12);
        drawSymbol(p, QRectF(r.center().x() - box / 2, r.center().y() - box / 2, box, box), QStringLiteral("chevron.left"),
                   paint::white(0.85), SymbolWeight::bold);
    }
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return d.x() * d.x() + d.y() * d.y() <= 15.0 * 15.0;
    }
};

QFont headerTitleFont() { return paint::font(19, QFont::DemiBold, paint::Design::rounded); }
QFont selectionLineFont() { return paint::font(11.5, QFont::Normal, paint::Design::monospaced); }
QFont countFont() { return paint::font(11, QFont::Normal, paint::Design::monospaced); }
QFont rowTitleFont() { return paint::font(12, QFont::Medium); }
QFont rowSubtitleFont() { return paint::font(9.5, QFont::Normal, paint::Design::monospaced); }
QFont rowSizeFont() { return paint::font(11.5, QFont::Medium, paint::Design::monospaced); }
QFont emptyFont() { return paint::font(12.5, QFont::Normal); }

// Symbol and title over the selection line, right of the back button.
class DetailHeader : public QWidget {
public:
    DetailHeader(QWidget* back, QWidget* parent) : QWidget(parent), m_back(back)
    {
        back->setParent(this);
        const double titleHeight = paint::lineHeight(headerTitleFont());
        const double lineHeight = paint::lineHeight(selectionLineFont());
        setFixedHeight(int(std::ceil(std::max(30.0, titleHeight + 3 + lineHeight))));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setContent(const QString& symbol, const QString& title, const QString& line)
    {
        m_symbol = symbol;
        m_title = title;
        m_line = line;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_back->move(0, (height() - m_back->height()) / 2); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double x = m_back->width() + 11;
        const double room = std::max(0.0, width() - x);
        const QFont tf = headerTitleFont();
        const QFont lf = selectionLineFont();
        const double titleHeight = paint::lineHeight(tf);
        const double lineHeight = paint::lineHeight(lf);
        const double top = (height() - titleHeight - 3 - lineHeight) / 2;
        const double box = paint::symbolBox(14);
        const QRectF icon(x, top + titleHeight / 2 - box / 2, box, box);
        drawSymbol(p, icon, m_symbol, paint::gradient(Theme::spectrumDiagonal(), icon), SymbolWeight::semibold);
        const paint::FittedText title = paint::fit(m_title, tf, std::max(0.0, room - box - 7), 0.7);
        p.setFont(title.font);
        p.setPen(Qt::white);
        p.drawText(QRectF(x + box + 7, top, title.width + 1, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title.text);
        p.setFont(lf);
        p.setPen(paint::colour(Theme::cyan, 0.9));
        p.drawText(QRectF(x, top + titleHeight + 3, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(lf).elidedText(m_line, Qt::ElideRight, room));
    }

private:
    QWidget* m_back;
    QString m_symbol;
    QString m_title;
    QString m_line;
};

// The visible item count at the trailing end of the selection row.
class CountLabel : public QWidget {
public:
    explicit CountLabel(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text)
    {
        if (text == m_text) {
            return;
        }
        m_text = text;
        setFixedSize(int(std::ceil(paint::textWidth(text, countFont()))) + 1, int(std::ceil(paint::lineHeight(countFont()))));
        update();
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(countFont());
        p.setPen(paint::white(0.45));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// The virtual list of item rows: only the rows that meet the viewport are drawn, and a row is
// nothing but a rectangle computed from its index.
class ItemList : public QAbstractScrollArea {
public:
    ItemList(DetailPanel* panel, QWidget* parent) : QAbstractScrollArea(parent), m_panel(panel), m_fade(new Ease(0.15, 1, this))
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
        verticalScrollBar()->setSingleStep(rowPitch);
        connect(m_fade, &Ease::valueChanged, viewport(), qOverload<>(&QWidget::update));
    }

    void setSource(const ScanCategory* category, const std::vector<std::uint32_t>* visible)
    {
        m_category = category;
        m_visible = visible;
        updateRange();
        if (m_hover >= rowCount()) {
            m_hover = -1;
        }
        viewport()->update();
    }

    int rowCount() const { return m_visible ? int(m_visible->size()) : 0; }

    QRect rowRect(int index) const
    {
        return QRect(0, listPadding + index * rowPitch - verticalScrollBar()->value(), viewport()->width(), rowHeight);
    }

    int rowAt(QPoint at) const
    {
        const int y = at.y() + verticalScrollBar()->value() - listPadding;
        if (y < 0 || at.x() < 0 || at.x() >= viewport()->width()) {
            return -1;
        }
        const int index = y / rowPitch;
        if (index >= rowCount() || y - index * rowPitch >= rowHeight) {
            return -1;
        }
        return index;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        updateRange();
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_category || rowCount() == 0) {
            p.setFont(emptyFont());
            p.setPen(paint::white(0.45));
            p.drawText(viewport()->rect(), Qt::AlignCenter, vuzavo::text(QStringLiteral("detail.empty")));
            return;
        }
        const std::vector<ScanItem>& items = m_category->items;
        const std::int64_t largest = items.empty() ? 0 : items.front().bytes;
        const QRect dirty = event->rect();
        const int offset = verticalScrollBar()->value();
        const int first = std::max(0, (dirty.top() + offset - listPadding) / rowPitch);
        const int last = std::min(rowCount() - 1, (dirty.bottom() + offset - listPadding) / rowPitch);
        for (int i = first; i <= last; ++i) {
            const ScanItem& item = items[(*m_visible)[std::size_t(i)]];
            paintRow(p, rowRect(i), item, largest, i == m_hover);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        setHover(rowAt(event->position().toPoint()));
        QAbstractScrollArea::mouseMoveEvent(event);
    }

    void leaveEvent(QEvent* event) override
    {
        setHover(-1);
        QAbstractScrollArea::leaveEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        const bool click = event->button() == Qt::LeftButton && row >= 0 && row == m_pressed;
        m_pressed = -1;
        event->accept();
        if (click && m_category) {
            const ScanItem& item = m_category->items[(*m_visible)[std::size_t(row)]];
            // The row fades between its selected and unselected look.
            m_fadingID = item.id;
            m_fade->setTarget(item.selected ? 1 : 0);
            m_fade->finish();
            m_fade->setTarget(item.selected ? 0 : 1);
            const std::string id = item.id;
            emit m_panel->itemToggleRequested(id, m_panel->categoryID());
        }
    }

    void scrollContentsBy(int, int dy) override
    {
        viewport()->scroll(0, dy);
        if (viewport()->underMouse()) {
            setHover(rowAt(viewport()->mapFromGlobal(QCursor::pos())));
        }
    }

private:
    void setHover(int row)
    {
        if (row == m_hover) {
            return;
        }
        if (m_hover >= 0) {
            viewport()->update(rowRect(m_hover));
        }
        m_hover = row;
        if (m_hover >= 0) {
            viewport()->update(rowRect(m_hover));
        }
    }

    void updateRange()
    {
        const int n = rowCount();
        const int content = n == 0 ? 0 : 2 * listPadding + n * rowHeight + (n - 1) * rowSpacing;
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    }

    // One row: mark, title over subtitle, size; a bar along the bottom against the largest item.
    void paintRow(QPainter& p, const QRect& row, const ScanItem& item, std::int64_t largest, bool hovering)
    {
        const QRectF r(row);
        p.save();
        p.fillPath(paint::roundedRect(r, 11), paint::white(hovering ? 0.075 : 0.04));

        // Content at full strength when selected, faded otherwise; the row just clicked eases.
        double selected = item.selected ? 1 : 0;
        if (m_fade->isMoving() && item.id == m_fadingID) {
            selected = std::clamp(m_fade->value(), 0.0, 1.0);
        }
        const double content = 0.55 + 0.45 * selected;
        const double innerHeight = r.height() - 3;
        const double centre = r.top() + innerHeight / 2;
        p.setOpacity(content);
        SelectionMark::paintMark(p, QRectF(r.left() + 10, centre - 9, 18, 18),
                                 item.selected ? SelectionState::all : SelectionState::none, true);

        const QFont sizeFont = rowSizeFont();
        const QString size = ByteFormat::string(item.bytes);
        const double sizeWidth = paint::textWidth(size, sizeFont);
        const double right = r.right() - 10;
        p.setFont(sizeFont);
        p.setPen(paint::white(0.88));
        p.drawText(QRectF(right - sizeWidth - 1, r.top(), sizeWidth + 1, innerHeight), Qt::AlignRight | Qt::AlignVCenter, size);

        const double textLeft = r.left() + 10 + 18 + 10;
        const double textRoom = std::max(0.0, right - sizeWidth - 8 - 10 - textLeft);
        const QFont tf = rowTitleFont();
        const QFont sf = rowSubtitleFont();
        const double titleHeight = paint::lineHeight(tf);
        const double subtitleHeight = item.subtitle ? 1.5 + paint::lineHeight(sf) : 0;
        const double top = centre - (titleHeight + subtitleHeight) / 2;
        p.setFont(tf);
        p.setPen(paint::white(0.92));
        p.drawText(QRectF(textLeft, top, textRoom, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(tf).elidedText(QString::fromStdString(item.title), Qt::ElideMiddle, textRoom));
        if (item.subtitle) {
            p.setFont(sf);
            p.setPen(paint::white(0.38));
            p.drawText(QRectF(textLeft, top + titleHeight + 1.5, textRoom, subtitleHeight - 1.5), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(sf).elidedText(QString::fromStdString(*item.subtitle), Qt::ElideMiddle, textRoom));
        }

        p.setOpacity(0.3 + 0.6 * selected);
        SizeBar::paintBar(p, QRectF(r.left() + 11, r.bottom() + 1 - 4 - 2, r.width() - 22, 2),
                          DetailPanel::barFraction(item.bytes, largest));
        p.setOpacity(1);
        paint::strokeInside(p, r, 11, paint::white(0.07), 1);
        p.restore();
    }

    DetailPanel* m_panel;
    const ScanCategory* m_category = nullptr;
    const std::vector<std::uint32_t>* m_visible = nullptr;
    int m_hover = -1;
    int m_pressed = -1;
    Ease* m_fade;
    std::string m_fadingID;
};

DetailPanel::DetailPanel(std::string categoryID, Source source, QWidget* parent)
    : QWidget(parent), m_categoryID(std::move(categoryID)), m_source(std::move(source)), m_back(new BackButton(nullptr)),
      m_search(new SearchField(QStringLiteral("detail.search"))), m_selectAll(new SelectAllControl),
      m_count(new CountLabel(nullptr)), m_list(new ItemList(this, nullptr)),
      m_done(new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark")))
{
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

    connect(static_cast<BackButton*>(m_back), &QAbstractButton::clicked, this, &DetailPanel::closeRequested);
    connect(m_done, &QAbstractButton::clicked, this, &DetailPanel::closeRequested);
    connect(m_search, &SearchField::textChanged, this, [this] { refilter(); });
    connect(m_selectAll, &SelectAllControl::selectAll, this, [this](bool selected) {
        std::set<std::string> ids;
        if (const ScanCategory* category = m_source ? m_source() : nullptr) {
            for (std::uint32_t index : m_visible) {
                ids.insert(ids.end(), category->items[index].id);
            }
        }
        emit itemsSelectionRequested(m_categoryID, ids, selected);
    });
    refresh();
}

DetailPanel::DetailPanel(ScanModel& model, std::string categoryID, QWidget* parent)
    : DetailPanel(categoryID, [&model, categoryID] { return model.category(categoryID); }, parent)
{
    connect(&model, &ScanModel::changed, this, &DetailPanel::refresh);
    connect(this, &DetailPanel::itemsSelectionRequested, &model,
            [&model](const std::string& id, const std::set<std::string>& ids, bool selected) { model.setItems(id, ids, selected); });
    connect(this, &DetailPanel::itemToggleRequested, &model,
            [&model](const std::string& itemID, const std::string& id) { model.toggleItem(itemID, id); });
    connect(this, &DetailPanel::closeRequested, &model, [&model] { model.closeDetails(); });
}

DetailPanel::~DetailPanel() = default;

void DetailPanel::refresh()
{
    refilter();
}

QString DetailPanel::query() const
{
    return m_search->text();
}

void DetailPanel::setQuery(const QString& query)
{
    m_search->setText(query);
    refilter();
}

bool DetailPanel::hasCategory() const
{
    return m_source && m_source() != nullptr;
}

std::vector<std::uint32_t> DetailPanel::visibleItems(const std::vector<ScanItem>& items, const QString& query)
{
    std::vector<std::uint32_t> visible;
    const QString needle = trimmedNeedle(query);
    if (needle.isEmpty()) {
        visible.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            visible[i] = std::uint32_t(i);
        }
        return visible;
    }
    if (isAscii(needle)) {
        // The common case, searched in the stored UTF-8 without converting every title.
        std::string lower = needle.toLatin1().toStdString();
        std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ScanItem& item = items[i];
            if (containsAscii(item.title, lower) || (item.subtitle && containsAscii(*item.subtitle, lower))) {
                visible.push_back(std::uint32_t(i));
            }
        }
        return visible;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ScanItem& item = items[i];
        if (QString::fromStdString(item.title).contains(needle, Qt::CaseInsensitive) ||
            (item.subtitle && QString::fromStdString(*item.subtitle).contains(needle, Qt::CaseInsensitive))) {
            visible.push_back(std::uint32_t(i));
        }
    }
    return visible;
}

SelectionState DetailPanel::selection(const std::vector<ScanItem>& items, const std::vector<std::uint32_t>& visible)
{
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

double DetailPanel::barFraction(std::int64_t bytes, std::int64_t largest)
{
    return largest >= 1 ? double(bytes) / double(largest) : 0.0;
}

void DetailPanel::refilter()
{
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

QString DetailPanel::selectionLine() const
{
    const ScanCategory* category = m_source ? m_source() : nullptr;
    if (!category) {
        return {};
    }
    return vuzavo::text(QStringLiteral("detail.selected"),
                        {ByteFormat::string(category->selectedBytes()), ByteFormat::string(category->bytes)});
}

QString DetailPanel::countText() const
{
    return vuzavo::countText(QStringLiteral("items.count"), qint64(m_visible.size()));
}

bool DetailPanel::showsEmpty() const
{
    return hasCategory() && m_visible.empty();
}

void DetailPanel::updateTexts()
{
    const ScanCategory* category = m_source ? m_source() : nullptr;
    // Without its category the panel draws nothing.
    for (QWidget* child : {m_header, static_cast<QWidget*>(m_search), static_cast<QWidget*>(m_selectAll), m_count,
                           static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_done)}) {
        child->setVisible(category != nullptr);
    }
    if (!category) {
        return;
    }
    static_cast<DetailHeader*>(m_header)->setContent(QString::fromStdString(category->symbol), categoryTitle(category->id),
                                                     selectionLine());
    m_selectAll->setState(m_selection);
    static_cast<CountLabel*>(m_count)->setText(countText());
}

QAbstractScrollArea* DetailPanel::list() const
{
    return m_list;
}

QRect DetailPanel::rowRect(int visibleIndex) const
{
    return m_list->rowRect(visibleIndex);
}

QSize DetailPanel::sizeHint() const
{
    return {panelWidth, 740};
}

void DetailPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillRect(r, QColor::fromRgbF(0.07f, 0.06f, 0.14f));
    QLinearGradient wash(0, r.top(), 0, r.center().y());
    wash.setColorAt(0, paint::colour(Theme::violet, 0.16));
    wash.setColorAt(1, paint::colour(Theme::violet, 0));
    p.fillRect(r, wash);
    QLinearGradient edge(0, r.top(), 0, r.bottom());
    edge.setColorAt(0, paint::colour(Theme::cyan, 0));
    edge.setColorAt(1.0 / 3, paint::colour(Theme::cyan, 0.7));
    edge.setColorAt(2.0 / 3, paint::colour(Theme::magenta, 0.6));
    edge.setColorAt(1, paint::colour(Theme::magenta, 0));
    p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), edge);
}

void DetailPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DetailPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Escape reaches the panel from the start; the search field waits to be clicked.
    if (!isAncestorOf(focusWidget()) || focusWidget() == nullptr) {
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vuzavo
