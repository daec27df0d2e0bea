/*
 * Shows three process rows painted by one inner widget rather than by a label per row. A new
 * sample enters through set, which cuts or pads the list to three rows, hands them to Rows and
 * rebuilds the accessible description from the same rows. Rows keeps its own copy and repaints
 * when that copy differs. Row order is the caller's, since nothing here sorts.
 */
#include "VuzavoVuzeraz/Monitor/Views/ProcessCard.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/MeterBar.h"
#include "VuzavoVuzeraz/Shell/ShownName.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {
constexpr double rowHeight = 17;
constexpr double rowGap = 5;
} // namespace

class ProcessCard::Rows : public QWidget {
public:
    Rows() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Three rows of 17 and two gaps of 5 make 61, whatever the number of processes.
        setFixedHeight(static_cast<int>(3 * rowHeight + 2 * rowGap));
    }
    void set(std::vector<ProcessSample> rows) {
        if (rows == rows_) return;
        rows_ = std::move(rows);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont nameFont = paint::font(12, QFont::Medium);
        const QFont cpuFont = paint::font(11.5, QFont::Medium, paint::Design::monospaced);
        const double w = width();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const ProcessSample& row = rows_[i];
            const bool empty = row.name.empty();
            const double y = static_cast<double>(i) * (rowHeight + rowGap);
            // Columns are laid out from the right edge: at a width of 200 the percentage starts at
            // 148 and the meter at 76, which leaves 70 for the name. The max below keeps the
            // name's width from going negative in a narrow card.
            const double percentLeft = w - 52, meterLeft = percentLeft - 8 - 64;
            MeterBar::paint(p, QRectF(meterLeft, y + (rowHeight - 4) / 2, 64, 4), row.cpu / 100, paint::colour(Theme::magenta));
            const double nameWidth = std::max(0.0, meterLeft - 6);
            p.setFont(nameFont);
            p.setPen(paint::white(empty ? 0.3 : 0.9));
            const QString name = empty ? QStringLiteral("\u2013") : shownName(row.name);
            p.drawText(QRectF(0, y, nameWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       paint::elide(name, nameFont, nameWidth, Qt::ElideMiddle));
            if (!empty) {
                p.setFont(cpuFont);
                p.setPen(paint::white(0.85));
                p.drawText(QRectF(percentLeft, y, 52, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                           MonitorModel::percent(row.cpu / 100));
            }
        }
    }

private:
    std::vector<ProcessSample> rows_;
};

ProcessCard::ProcessCard(QWidget* parent)
    : MonitorCard(QStringLiteral("monitor.processes"), QStringLiteral("flame.fill"), paint::colour(Theme::magenta),
                  std::nullopt, parent),
      rows_(new Rows) {
    content()->addWidget(rows_);
    rows_->set(rows({}));
}

// Taking the smaller of 3 and the list's size keeps the end iterator inside a short list;
// value-initialised samples then fill it up, so one process yields one real row and two empty
// ones.
std::vector<ProcessSample> ProcessCard::rows(const std::vector<ProcessSample>& processes) {
    std::vector<ProcessSample> out(processes.begin(), processes.begin() + std::min<std::ptrdiff_t>(3, std::ssize(processes)));
    while (out.size() < 3) out.push_back({});
    return out;
}

void ProcessCard::set(const std::vector<ProcessSample>& processes) {
    const auto shown = rows(processes);
    rows_->set(shown);
    QStringList names;
    for (const auto& row : shown)
        if (!row.name.empty())
            names << shownName(row.name) + QStringLiteral(" ") + MonitorModel::percent(row.cpu / 100);
    // The names are only painted, so this text is what assistive tools can read; empty rows are
    // left out of it.
    setAccessibleDescription(names.join(QStringLiteral(", ")));
}

} // namespace vuzavo
