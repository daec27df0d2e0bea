/*
 * Builds the sidebar, the header and a stack of section pages, and keeps them in step with the
 * model and the chosen section and range. Clicks on rows and chips only write to the shared state;
 * its change signal, like the model's, leads to a refresh. A refresh cuts the data, updates rows
 * and chips, makes the current page if it is missing and hands it the data. Pages stay in the
 * stack once made, so returning to a section reuses its page.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailView.h"

#include "VuzavoVuzeraz/Monitor/DetailPages.h"
#include "VuzavoVuzeraz/Monitor/MonitorDetailState.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/BatteryDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/CPUDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/DiskDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/GPUDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/MemoryDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/NetworkDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/SidebarRow.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalDetail.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

// A string view need not end in a zero, so the length is passed along with the pointer.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The section's numeric value is the index into both the row and the page array. These hold seven
// entries, so a new section needs larger arrays and values that still run from 0 without gaps.
std::size_t slot(MonitorSection section) {
    return static_cast<std::size_t>(section);
}

// The sidebar's ground: a faint fill with a hairline on its trailing edge.
class Sidebar : public QWidget {
public:
    Sidebar() { setFixedWidth(186); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), paint::white(0.03));
        p.fillRect(QRectF(width() - 1, 0, 1, height()), paint::white(0.07));
    }
};

} // namespace

MonitorDetailView::MonitorDetailView(MonitorModel& model, MonitorDetailState& state, std::optional<double> hover,
                                     QWidget* parent)
    : QWidget(parent), model_(model), state_(state), hover_(hover) {
    setMinimumSize(840, 560);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Sidebar: the brand line, then one row per section that this machine has.
    auto* sidebar = new Sidebar;
    auto* list = new QVBoxLayout(sidebar);
    list->setContentsMargins(10, 46, 10, 12);
    list->setSpacing(4);
    auto* brand = new PaintedWidget(QSize(166, 26), [](QPainter& p, const QRectF& r) {
        QRectF symbol(10, 0, 16, 16);
        drawSymbol(p, symbol, QStringLiteral("tornado"), paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::bold);
        QFont font = paint::font(11, QFont::Normal, paint::Design::monospaced);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        p.setFont(font);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(32, 0, r.width() - 32, 16), Qt::AlignLeft | Qt::AlignVCenter, text(QStringLiteral("monitor.brand")));
    });
    list->addWidget(brand);
    // A row is made for every section, even one this machine lacks; refresh hides and shows them.
    // Its loop over the same list can therefore use each row without a null check.
    for (MonitorSection section : allMonitorSections) {
        auto* row = new SidebarRow(section);
        connect(row, &SidebarRow::clicked, this, [this, section] { state_.setSection(section); });
        rows_[slot(section)] = row;
        list->addWidget(row);
    }
    list->addStretch(1);
    root->addWidget(sidebar);

    // Content: header (symbol, title, range chips) over the page.
    auto* content = new QVBoxLayout;
    content->setContentsMargins(12, 12, 14, 14);
    content->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // The section is read from the state at each paint, so after a section change the header needs
    // only an update call, not new contents.
    header_ = new PaintedWidget(QSize(300, 28), [this](QPainter& p, const QRectF& r) {
        QRectF symbol(0, r.center().y() - 9, 18, 18);
        QString name = qt(symbolName(state_.section()));
        paint::withShadow(p, symbol.adjusted(-2, -2, 2, 2), paint::colour(Theme::cyan, 0.7), 6, {}, [&](QPainter& q) {
            drawSymbol(q, symbol, name, paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::bold);
        });
        QFont font = paint::font(14, QFont::Bold, paint::Design::monospaced);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(symbol.right() + 8, 0, r.width() - symbol.right() - 8, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   paint::upper(text(qt(titleKey(state_.section())))));
    });
    // With the minimum and maximum width opened up, the header stretches over all the space the
    // chips leave and can shrink below its nominal 300 points.
    header_->setMinimumWidth(0);
    header_->setMaximumWidth(QWIDGETSIZE_MAX);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(header_, 1);
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        double seconds = ranges[index];
        // Seconds become whole minutes: 60, 300 and 600 give 1, 5 and 10.
        auto* chip = new Chip(text(QStringLiteral("monitor.minutes"), {QString::number(int(seconds / 60))}));
        connect(chip, &Chip::clicked, this, [this, seconds] { state_.setRange(seconds); });
        chips_[index] = chip;
        header->addWidget(chip);
    }
    content->addLayout(header);
    stack_ = new QStackedWidget;
    content->addWidget(stack_, 1);
    root->addLayout(content, 1);

    connect(&model_, &MonitorModel::changed, this, [this] { refresh(); });
    connect(&state_, &MonitorDetailState::changed, this, [this] { refresh(); });
    // The first refresh has to come last, as it touches the rows, chips, header and stack made
    // above. It also creates the first page, so the view is never shown with an empty stack.
    refresh();
}

MonitorDetailView::~MonitorDetailView() = default;

DetailPage* MonitorDetailView::page(MonitorSection section) const {
    return pages_[slot(section)];
}

SidebarRow* MonitorDetailView::row(MonitorSection section) const {
    return rows_[slot(section)];
}

Chip* MonitorDetailView::chip(double seconds) const {
    // The comparison is exact: 300 finds the middle chip, while 299 finds none and returns null.
    for (std::size_t index = 0; index < ranges.size(); ++index)
        if (ranges[index] == seconds) return chips_[index];
    return nullptr;
}

// Makes a new page without a parent. The caller has to store it and add it to the stack, which
// then owns it.
DetailPage* MonitorDetailView::makePage(MonitorSection section) {
    const bool synthetic = model_.synthetic();
    switch (section) {
    case MonitorSection::cpu: return new CPUDetail(hover_, !synthetic);
    case MonitorSection::memory: return new MemoryDetail(hover_);
    case MonitorSection::disk: {
        if (!synthetic) return new DiskDetail(hover_);
        // The synthetic machine's one volume, as full as its newest point says.
        const double free = model_.history().empty() ? 0 : model_.history().back().diskFree;
        const auto total = static_cast<std::uint64_t>(FakeHistory::diskTotal);
        std::vector<VolumeInfo> volumes{{"/", total, static_cast<std::int64_t>(free),
                                         total - static_cast<std::uint64_t>(free)}};
        // The lambda holds its own copy of the list, so the page may call it long after this
        // function has returned. It gives the same figures each time: they are taken once, when
        // the page is made.
        return new DiskDetail(hover_, [volumes] { return volumes; });
    }
    case MonitorSection::network: return new NetworkDetail(hover_);
    case MonitorSection::temperature: return new ThermalDetail(state_, hover_);
    case MonitorSection::gpu: return new GPUDetail(hover_);
    case MonitorSection::battery: return new BatteryDetail(hover_);
    }
    return nullptr;
}

void MonitorDetailView::refresh() {
    // The cut comes first because both the row values and the page below read from it.
    data_ = DetailData(model_, state_.range());
    ++cuts_;

    // The visible set is worked out anew each time, so a row can appear or vanish as the model's
    // readings change.
    auto visible = DetailPages::visibleSections(model_.snapshot(), model_.thermal(), model_.history());
    for (MonitorSection section : allMonitorSections) {
        SidebarRow* row = rows_[slot(section)];
        bool shown = std::find(visible.begin(), visible.end(), section) != visible.end();
        row->setVisible(shown);
        if (shown) row->setValue(DetailPages::liveValue(section, data_, model_.thermal()));
        row->setSelected(section == state_.section());
    }
    // Exact comparison of doubles works here because a chip writes the very constant it is
    // compared with. A range outside the three leaves all chips unselected.
    for (std::size_t index = 0; index < ranges.size(); ++index) chips_[index]->setSelected(state_.range() == ranges[index]);
    header_->update();

    // The page follows the section even when the sidebar does not list it.
    DetailPage*& page = pages_[slot(state_.section())];
    if (!page) {
        page = makePage(state_.section());
        stack_->addWidget(page);
    }
    // The page gets its data before it is brought to the front. A hidden page may hold an old cut,
    // and would otherwise show it for a moment when its section is chosen again.
    page->setData(data_);
    stack_->setCurrentWidget(page);
}

void MonitorDetailView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The solid ground goes first because the wash is translucent: violet at 0.2 on top, clear at
    // mid-height and cyan at 0.07 at the bottom.
    p.fillRect(rect(), paint::colour(Theme::night));
    QLinearGradient wash(0, 0, 0, height());
    wash.setColorAt(0, paint::colour(Theme::violet, 0.2));
    wash.setColorAt(0.5, Qt::transparent);
    wash.setColorAt(1, paint::colour(Theme::cyan, 0.07));
    p.fillRect(rect(), wash);
}

} // namespace vuzavo
