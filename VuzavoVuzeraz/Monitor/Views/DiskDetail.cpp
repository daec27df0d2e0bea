/*
 * Merges two sources that arrive at different times: the samples handed in by the window and the
 * volumes read by a worker. Each is kept in a member, and whichever changes, setData rebuilds the
 * page from both. Showing the page starts a chain in which a refresh loads, posts its result back,
 * applies it and schedules the next refresh. Hiding the page breaks that chain.
 */
#include "VuzavoVuzeraz/Monitor/Views/DiskDetail.h"

#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailRows.h"
#include "VuzavoVuzeraz/Monitor/Views/MeterBar.h"
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

// A volume's row: name, fill meter, "free / total".
void paintVolume(QPainter& p, const DetailPages::VolumeRow& row, const QRectF& line) {
    const QFont name = paint::font(12, QFont::Medium);
    const QFont size = paint::font(11, QFont::Medium, paint::Design::monospaced);
    p.setFont(name);
    p.setPen(paint::white(0.9));
    p.drawText(QRectF(line.left(), line.top(), 190, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
               paint::elide(row.name, name, 190, Qt::ElideMiddle));
    p.setFont(size);
    p.setPen(paint::white(0.8));
    QRectF numbers(line.right() - 150, line.top(), 150, line.height());
    p.drawText(numbers, Qt::AlignRight | Qt::AlignVCenter, paint::elide(row.text, size, 150));
    double meterLeft = 200, meterRight = numbers.left() - 10;
    // The name and the numbers have fixed widths and the meter takes the rest. A row 500 wide has
    // it from 200 to 340; at 360 or less no room is left and it is skipped.
    if (meterRight > meterLeft) {
        QRectF bar(meterLeft, line.center().y() - MeterBar::barHeight / 2, meterRight - meterLeft, MeterBar::barHeight);
        MeterBar::paint(p, bar, row.used, paint::colour(row.tint.rgb, row.tint.opacity));
    }
}

} // namespace

DiskDetail::DiskDetail(std::optional<double> hover, Loader load, Scheduler* scheduler, QWidget* parent)
    : DetailPage(hover, parent), load_(load ? std::move(load) : Loader(&VolumeInfo::load)),
      tasks_(std::make_unique<TaskScope>(scheduler ? *scheduler : Scheduler::main())) {
    chart_ = addChart();
    // Both callbacks read shown_ at the time they are called, so the list needs no copy of the
    // volumes.
    auto* rows = new DetailRows(18, 7, [this] { return int(shown_.volumes.size()); },
                                [this](QPainter& p, int row, const QRectF& rect) { paintVolume(p, shown_.volumes[std::size_t(row)], rect); });
    list_ = rows;
    auto* scroll = DetailCard::scrolling(rows);
    auto* card = new DetailCard(QStringLiteral("monitor.volumes"), QStringLiteral("externaldrive.fill"),
                                paint::colour(Theme::cyan), scroll);
    card->setFixedHeight(132);
    column()->addWidget(card);
}

// Defined here because deleting tasks_ needs the complete TaskScope, which the header only
// declares.
DiskDetail::~DiskDetail() = default;

void DiskDetail::setData(const DetailData& data) {
    // Kept so that apply can rebuild the page without waiting for the next sample.
    data_ = data;
    shown_ = DetailPages::disk(data, live(data), volumes_);
    stats()->setTiles(shown_.tiles);
    chart_->setInput(shown_.chart);
    // Must follow the assignment of shown_, from which the list takes its row count.
    list_->refit();
}

void DiskDetail::showEvent(QShowEvent* event) {
    DetailPage::showEvent(event);
    // A second show without a hide in between must not start a second chain of refreshes.
    if (running_) return;
    running_ = true;
    refresh();
}

void DiskDetail::hideEvent(QHideEvent* event) {
    DetailPage::hideEvent(event);
    // Leaving the page ends the refresh; a reading still on its way is dropped.
    running_ = false;
    tasks_->cancelAll();
}

void DiskDetail::refresh() {
    // The loader is copied into the job, and the page pointer is used only in the posted part.
    tasks_->scheduler().runDetached(
        [load = load_, post = tasks_->poster(), this] {
            auto volumes = load(); // worker thread; touches nothing of the page
            post([this, volumes = std::move(volumes)]() mutable {
                apply(std::move(volumes));
                // Scheduled only once this reading is applied, so slow readings do not overlap:
                // one that takes 3 s puts 13 s between two starts.
                tasks_->after(refreshPeriod, [this] { refresh(); });
            });
        },
        TaskPriority::utility);
}

void DiskDetail::apply(std::vector<VolumeInfo> volumes) {
    if (volumes == volumes_) return; // the same volumes: nothing to redraw
    volumes_ = std::move(volumes);
    setData(data_);
}

} // namespace vuzavo
