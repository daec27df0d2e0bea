/*
 * Lays out the sheets that ask before a maintenance run, a removal or a quit, the sheet that
 * reports a run's results, and the dark stage shown over a host widget. The sheet's constructor
 * reads the model once, picks a layout by kind, and hands copies of what it read to the painting
 * code, so later model changes do not alter the rows drawn. The buttons and the dismissal only
 * call back into the model, which does the work. Result text comes from metrics() and
 * failureReason(), used both to measure the list and to paint it, so the two uses must keep
 * producing the same number of lines.
 */
#include "VuzavoVuzeraz/Performance/Views/PerformanceSheets.h"

#include "DaziruMaintenance/MaintenanceEngine.h"
#include "DaziruPlatform/Log.h"

#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceFormat.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceIcons.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/ShownName.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace vuzavo {

using namespace daziru::maintenance;

namespace {

// These two heights are used by resultHeight() to measure and by ResultRows to paint. Both must
// advance by the same amounts, or the last rows fall outside the widget.
constexpr double headerHeight = 36;
constexpr double metricHeight = 18;

// The test runs before the addition, so the sum cannot wrap round to a small number. With a =
// UINT64_MAX - 1 and b = 2, a is greater than UINT64_MAX - 2 and the result is UINT64_MAX.
std::uint64_t saturatedSum(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
// Free memory is shown as free plus speculative bytes, the same sum that freedBytesOf() compares,
// so a change to one needs the same change in the other.
QString memoryText(const MemoryStats& stats) {
    return ByteFormat::string(ByteFormat::capped(saturatedSum(stats.freeBytes, stats.speculativeBytes)),
                              ByteStyle::memory);
}

// A status without a case of its own reads as unknown, so the line always has some text.
QString spotlightText(const SpotlightStatus& status) {
    switch (status) {
    case SpotlightStatus::enabled:
        return text("performance.spotlightOn");
    case SpotlightStatus::disabled:
        return text("performance.stateOff");
    case SpotlightStatus::indexing:
        return text("performance.spotlightIndexing");
    default:
        return text("performance.unknown");
    }
}

// The pointers are to string literals, so a StatusLook can be returned and copied without owning
// anything.
struct StatusLook {
    const char* symbol;
    QColor tint;
    const char* key;
};

// Cancelled and not authorized share a symbol and tint and differ only in their text. The switch
// has no default, so a compiler that checks enum switches can point out a status added later; the
// return after it catches values outside the enumerators with an empty symbol and key.
StatusLook statusLook(MaintenanceStatus status) {
    switch (status) {
    case MaintenanceStatus::succeeded:
        return {"checkmark.circle.fill", paint::colour(Theme::mint), "performance.statusOK"};
    case MaintenanceStatus::nothingToDo:
        return {"minus.circle.fill", paint::white(0.6), "performance.statusNothing"};
    case MaintenanceStatus::failed:
        return {"xmark.octagon.fill", paint::colour(Theme::magenta), "performance.statusFailed"};
    case MaintenanceStatus::cancelled:
        return {"forward.circle.fill", paint::colour(Theme::amber), "performance.statusCancelled"};
    case MaintenanceStatus::notAuthorized:
        return {"forward.circle.fill", paint::colour(Theme::amber), "performance.statusDenied"};
    }
    return {"", paint::white(0.6), ""};
}

// A symbol of a font size, centred in its frame.
void symbolIn(QPainter& p, const QRectF& frame, const QString& name, double size, const QBrush& brush,
              SymbolWeight weight = SymbolWeight::semibold) {
    // The box is square and sized from the font size, then centred on both axes, so callers may
    // pass a frame as tall as the whole line and the symbol still sits in its middle.
    const double box = paint::symbolBox(size);
    drawSymbol(p, QRectF(frame.center().x() - box / 2, frame.center().y() - box / 2, box, box), name, brush, weight);
}

// The gradient is built for the given rectangle, so pass the same frame the symbol is drawn in;
// another rectangle would shift the colours.
QBrush spectrum(const QRectF& rect) { return QBrush(paint::gradient(Theme::spectrumDiagonal(), rect)); }

// The sheets' list card: a faint rounded card whose lines are painted by the caller.
class ListCard : public QWidget {
public:
    // The callback runs on every paint for as long as the card lives, so whatever it captures must
    // live that long too. The callers here capture their rows by value.
    ListCard(double height, std::function<void(QPainter&, const QRectF&)> paint) : paint_(std::move(paint)) {
        // Rounded up, because a widget's height is whole and rounding down would cut the last
        // line.
        setFixedHeight(int(std::ceil(height)));
        // The corners outside the rounded path are left unpainted, and this lets what lies beneath
        // show there.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(paint::roundedRect(r, 14), paint::white(0.045));
        paint::strokeInside(p, r, 14, paint::white(0.09), 1);
        // The callback draws over the card's face and border, with antialiasing on. It may leave
        // the font and pen changed, since the painter ends with this event.
        paint_(p, r);
    }

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

// A badge whose trailing edge is at `right`, centred on `centreY`; gives its leading edge.
double badgeBefore(QPainter& p, double right, double centreY, const QString& title, const QColor& tint,
                   const QString& symbol) {
    // Badges are laid from right to left. A badge 60 wide with its trailing edge at 400 gives back
    // 340; a caller that takes off a gap of 6 then ends the next badge at 334.
    const double width = Badge::widthFor(title, symbol);
    Badge::paint(p, QRectF(right - width, centreY - Badge::fixedHeight / 2.0, width, Badge::fixedHeight), title, tint,
                 symbol);
    return right - width;
}

// An application icon, or nothing drawn when the path has none; true when drawn.
bool iconIn(QPainter& p, const QRectF& frame, const std::optional<std::string>& path) {
    if (!path) return false;
    // The picture is requested for the device's pixel ratio, so it stays sharp on a dense display.
    const QPixmap picture = PerformanceIcons::pixmap(*path, frame.width(), p.device()->devicePixelRatioF());
    // A path alone does not guarantee a picture. The false result lets the caller draw a
    // substitute symbol or give the icon's room to the name.
    if (picture.isNull()) return false;
    // The save and restore keep the smoothing hint from reaching whatever the caller draws next.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(frame, picture, QRectF(picture.rect()));
    p.restore();
    return true;
}

// The lines of a failure's reason: how the command ended, then what it printed on a line of its
// own, so that the tool's words are not the part cut short. The table changes no line count.
QStringList reasonLines(const MaintenanceResult& result, CommandTable table) {
    // A result that did not fail has no reason and gives an empty list, so it adds no lines to the
    // height.
    const auto reason = PerformanceSheet::failureReason(result, table);
    return reason ? reason->split(QLatin1Char('\n')) : QStringList();
}

double resultHeight(const MaintenanceResult& result) {
    // The macOS table will do here because only the number of lines matters, not their words. A
    // result with no lines takes 36 + 1 = 37; one with a single metric takes 36 + 6 + 18 + 1 = 61.
    // The final 1 is the rule between rows; the first row draws none, which leaves one point to
    // spare.
    auto lines = PerformanceSheet::metrics(result).size() + std::size_t(reasonLines(result, CommandTable::macOS).size());
    return lines == 0 ? headerHeight + 1 : headerHeight + 6 + metricHeight * double(lines) + 1;
}

// The result rows, drawn whole (at most seven tasks).
class ResultRows : public QWidget {
public:
    // The results are held by the widget itself, but the model is kept by reference for the task
    // titles, so it must outlive this widget.
    ResultRows(const PerformanceModel& model, std::vector<MaintenanceResult> results)
        : model_(model), results_(std::move(results)), table_(model.commandTable()) {
        double h = 0;
        for (const auto& result : results_) h += resultHeight(result);
        // The height is fixed to the full content, so the scroll area around this widget decides
        // how much of it is seen.
        setFixedHeight(int(std::ceil(h)));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double y = 0;
        for (std::size_t i = 0; i < results_.size(); ++i) {
            const auto& result = results_[i];
            // The rule belongs to the row below it and moves y by its own thickness, so the first
            // row starts at the very top.
            if (i > 0) {
                p.fillRect(QRectF(0, y, width(), 1), paint::white(0.07));
                y += 1;
            }
            StatusLook look = statusLook(result.status);
            QRectF header(14, y, width() - 28, headerHeight);
            symbolIn(p, QRectF(header.left(), header.top(), 22, header.height()), QString::fromLatin1(look.symbol), 14,
                     QBrush(look.tint));
            const QFont statusFont = paint::font(11.5, QFont::Medium);
            const QString status = text(QString::fromLatin1(look.key));
            // The status is measured before the title is placed, as the title may only use the
            // width the status leaves.
            const double statusWidth = paint::textWidth(status, statusFont);
            p.setFont(statusFont);
            p.setPen(paint::tintedText({look.tint.redF(), look.tint.greenF(), look.tint.blueF()}));
            p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, status);
            // A result whose task the model does not list still shows its symbol, status and
            // figures; only the title is left out.
            if (const auto* row = model_.row(result.id)) {
                // The 32 on the left is the symbol's frame of 22 and a gap of 10; on the right the
                // title stops 8 short of the status.
                const QRectF title = header.adjusted(32, 0, -statusWidth - 8, 0);
                const paint::FittedText fitted = paint::fit(text(QString::fromLatin1(row->titleKey())),
                                                            paint::font(13, QFont::DemiBold), title.width(), 1);
                p.setFont(fitted.font);
                p.setPen(paint::white(0.95));
                p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
            }
            y += headerHeight;
            // Called again on each paint, with the same input that resultHeight() measured, so the
            // line count matches the room set aside.
            auto lines = PerformanceSheet::metrics(result);
            const QFont mono = paint::font(11, QFont::Normal, paint::Design::monospaced);
            p.setFont(mono);
            for (const auto& line : lines) {
                QRectF rect(14 + 32, y, width() - 28 - 32, metricHeight);
                p.setPen(paint::secondaryText());
                p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line.label);
                // The figures are set from the right edge inwards: the new value, the arrow, then
                // the old value. With the edge at 500 and a new value 60 wide, the text ends at
                // 500 and the arrow's box ends at 500 - 66 = 434. The extra point of width in each
                // rectangle leaves room for rounding.
                double right = rect.right();
                const double afterWidth = paint::textWidth(line.after, mono);
                p.setPen(paint::white(0.95));
                p.drawText(QRectF(right - afterWidth - 1, rect.top(), afterWidth + 1, rect.height()),
                           Qt::AlignRight | Qt::AlignVCenter, line.after);
                right -= afterWidth + 6;
                // An empty old value means there is nothing to compare with, so the line shows the
                // new value alone, without an arrow.
                if (!line.before.isEmpty()) {
                    const double arrow = paint::symbolBox(8);
                    drawSymbol(p, QRectF(right - arrow, rect.center().y() - arrow / 2, arrow, arrow),
                               QStringLiteral("arrow.right"), QBrush(paint::colour(Theme::cyan, 0.8)),
                               SymbolWeight::bold);
                    right -= arrow + 6;
                    const double beforeWidth = paint::textWidth(line.before, mono);
                    p.setFont(mono);
                    p.setPen(paint::white(0.6));
                    p.drawText(QRectF(right - beforeWidth - 1, rect.top(), beforeWidth + 1, rect.height()),
                               Qt::AlignRight | Qt::AlignVCenter, line.before);
                }
                y += metricHeight;
            }
            // Here the model's own command table is used, as the words are now shown and not just
            // counted.
            const QStringList reason = reasonLines(result, table_);
            for (const QString& line : reason) {
                const QRectF rect(14 + 32, y, width() - 28 - 32, metricHeight);
                const QFont font = paint::font(11, QFont::Normal);
                p.setFont(font);
                p.setPen(paint::tintedText(Theme::magenta, 0.9));
                // Each line is cut to the width and not wrapped, because a wrapped line would need
                // height that resultHeight() did not count.
                p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(font).elidedText(line, Qt::ElideRight, rect.width()));
                y += metricHeight;
            }
            p.setFont(mono);
            // This is the 6 that resultHeight() adds when there are lines. A failed result always
            // has at least one reason line, so testing the status covers the case where it has no
            // metrics.
            if (!lines.empty() || result.status == MaintenanceStatus::failed) y += 6;
        }
    }

private:
    const PerformanceModel& model_;
    std::vector<MaintenanceResult> results_;
    CommandTable table_;
};

} // namespace

// Gives the growth of free plus speculative memory, and 0 when it shrank or stayed the same. From
// 3 + 1 GB to 5 + 1 GB gives 2 GB; from 6 GB in all to 4 GB gives 0. The sums are saturated and
// then capped before the signed subtraction, so huge inputs do not wrap.
std::int64_t freedBytesOf(std::uint64_t freeBefore, std::uint64_t speculativeBefore, std::uint64_t freeAfter,
                          std::uint64_t speculativeAfter) {
    std::int64_t before = ByteFormat::capped(saturatedSum(freeBefore, speculativeBefore));
    std::int64_t after = ByteFormat::capped(saturatedSum(freeAfter, speculativeAfter));
    return after > before ? after - before : 0;
}

std::vector<PerformanceSheet::MetricLine> PerformanceSheet::metrics(const MaintenanceResult& result) {
    std::vector<MetricLine> lines;
    // Without a reading taken afterwards there is nothing to report, even if there was one before.
    if (!result.after) return lines;
    const MaintenanceMetric& after = *result.after;
    // When there was nothing to do the earlier reading is dropped, so the line shows one value and
    // no arrow between two equal ones.
    const MaintenanceMetric* before =
        result.status == MaintenanceStatus::nothingToDo || !result.before ? nullptr : &*result.before;
    // The two readings are variants. If they hold different types the earlier one is dropped, as
    // std::get below would throw on a mismatch. Every std::get on the earlier reading relies on
    // this check.
    if (before && before->index() != after.index()) before = nullptr;
    if (const auto* memory = std::get_if<MemoryStats>(&after)) {
        lines.push_back({text("performance.metricMemory"),
                         before ? memoryText(std::get<MemoryStats>(*before)) : QString(), memoryText(*memory)});
    } else if (const auto* spotlight = std::get_if<SpotlightStatus>(&after)) {
        lines.push_back({text("performance.metricSpotlight"),
                         before ? spotlightText(std::get<SpotlightStatus>(*before)) : QString(),
                         spotlightText(*spotlight)});
    } else if (const auto* snapshots = std::get_if<LocalSnapshotsMetric>(&after)) {
        const auto* old = before ? &std::get<LocalSnapshotsMetric>(*before) : nullptr;
        lines.push_back({text("performance.metricSnapshots"), old ? QString::number(old->snapshots.size()) : QString(),
                         QString::number(snapshots->snapshots.size())});
        // The available space gets a second line only when the later reading has it. An earlier
        // figure is added only when that reading had one as well.
        if (snapshots->availableBytes) {
            lines.push_back({text("performance.metricAvailable"),
                             old && old->availableBytes ? ByteFormat::string(*old->availableBytes) : QString(),
                             ByteFormat::string(*snapshots->availableBytes)});
        }
    } else if (const auto* cache = std::get_if<CacheSizeMetric>(&after)) {
        lines.push_back({text("performance.metricCache"),
                         before ? ByteFormat::string(std::get<CacheSizeMetric>(*before).bytes) : QString(),
                         ByteFormat::string(cache->bytes)});
    } else if (const auto* report = std::get_if<DiskVerificationReport>(&after)) {
        // A verification gives a verdict and not an amount, so its line never has an earlier
        // value.
        lines.push_back({text("performance.metricVolume"), QString(),
                         text(report->isHealthy ? "performance.volumeOK" : "performance.volumeProblem")});
    }
    return lines;
}

std::optional<QString> PerformanceSheet::failureReason(const MaintenanceResult& result, CommandTable table) {
    // Only a failed result has a reason. One that was not authorized counts as failed in
    // resultHeading() but gets no text here.
    if (result.status != MaintenanceStatus::failed) return std::nullopt;
    const auto failure = firstFailure(result, table);
    // The result says it failed, yet no failing command was found, so a general text stands in and
    // the row still has a reason line.
    if (!failure) return text("performance.failUnavailable");
    const QString command = QString::fromStdString(failure->command);
    const QString output = QString::fromStdString(failure->firstOutputLine());
    // Tested before the status, so a command that ran out of time is reported as such whatever
    // status it carries.
    if (failure->result.timedOut) return text("performance.failTimedOut", {command});
    // With status -1 the output decides the wording: none gives the text for no result, some gives
    // the text for a command that did not start, with that output in it.
    if (failure->result.status == -1)
        return output.isEmpty() ? text("performance.failNoResult", {command})
                                : text("performance.failNotStarted", {command, output});
    // Any other status is shown as a number. Status 2 with an output line gives the text with
    // command, status and output; without output, only the first two.
    const QString status = QString::number(failure->result.status);
    return output.isEmpty() ? text("performance.failStatus", {command, status})
                            : text("performance.failStatusOutput", {command, status, output});
}

PerformanceSheet::Heading PerformanceSheet::resultHeading(const std::vector<MaintenanceResult>& results) {
    // A task that was not authorized counts as failed here, while a cancelled one does not.
    const auto failed = std::count_if(results.begin(), results.end(), [](const MaintenanceResult& result) {
        return result.status == MaintenanceStatus::failed || result.status == MaintenanceStatus::notAuthorized;
    });
    // This test must come first: with no results both counts are 0, and the next test would call
    // the empty run a complete failure. Of three results, one failed gives the heading for some,
    // three failed the heading for failure.
    if (failed == 0) return {QStringLiteral("checkmark.seal.fill"), QStringLiteral("performance.resultTitle")};
    if (failed == std::ssize(results))
        return {QStringLiteral("xmark.octagon.fill"), QStringLiteral("performance.resultTitleFailed")};
    return {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("performance.resultTitleSome")};
}

// The list gets the host's height less 344, but at least 160. A height of 740 gives 396; below 504
// the floor of 160 holds, so the list stays usable in a low window.
int PerformanceSheet::listLimit(int availableHeight) { return std::max(160, availableHeight - 344); }

// Called while the base class is being constructed, before kind_ is set, so it must work from its
// argument alone.
int PerformanceSheet::widthOf(Kind kind) {
    switch (kind) {
    case Kind::runConfirm:
        return 520;
    case Kind::result:
        return 540;
    case Kind::remove:
        return 500;
    case Kind::quit:
        return 480;
    }
    return 520;
}

// Sums the same heights as ResultRows and stops at the limit, beyond which the list scrolls. Two
// results of 61 under a limit of 396 give 122, with no empty space below them.
int PerformanceSheet::resultListHeight(const std::vector<MaintenanceResult>& results, int limit) {
    double h = 0;
    for (const auto& result : results) h += resultHeight(result);
    return int(std::ceil(std::min<double>(h, limit)));
}

// Content appears from top to bottom in the order it is added. The model must already hold what
// the kind needs: the results, the pending removal and the pending quit are dereferenced without a
// test, and only a missing pending run is replaced by an empty list.
PerformanceSheet::PerformanceSheet(QWidget* host, PerformanceModel& model, Kind kind)
    : ModuleSheet(host, widthOf(kind)), model_(model), kind_(kind) {
    switch (kind) {
    case Kind::runConfirm: {
        const auto rows = model_.pendingRun().value_or(std::vector<PerformanceTaskRow>{});
        addContent(new SheetHeader(QStringLiteral("wrench.and.screwdriver.fill"),
                                   QStringLiteral("performance.confirmRunTitle")),
                   {});
        addSpacing(18);
        const double rowHeight = 38;
        // The height is the rows plus a rule between each two: three rows take 3 * 38 + 2 = 116.
        // The maximum keeps an empty list at 0 instead of -1. The painting below must advance y by
        // the same amounts.
        addContent(new ListCard(
                       double(rows.size()) * rowHeight + std::max(0.0, double(rows.size()) - 1),
                       [rows, rowHeight](QPainter& p, const QRectF& card) {
                           double y = card.top();
                           for (std::size_t i = 0; i < rows.size(); ++i) {
                               if (i > 0) {
                                   p.fillRect(QRectF(card.left(), y, card.width(), 1), paint::white(0.07));
                                   y += 1;
                               }
                               const auto& row = rows[i];
                               const QRectF line(card.left() + 14, y, card.width() - 28, rowHeight);
                               const QRectF frame(line.left(), line.top(), 22, line.height());
                               symbolIn(p, frame, PerformanceFormat::taskSymbol(row.id), 12, spectrum(frame));
                               // The right edge moves left with each badge drawn, so the restart
                               // badge stands outermost, the administrator badge beside it, and
                               // the title takes what is left.
                               double right = line.right();
                               if (row.restartRecommended) {
                                   right = badgeBefore(p, right, line.center().y(), text("performance.badgeRestart"),
                                                       paint::colour(Theme::amber), QStringLiteral("arrow.clockwise")) -
                                           6;
                               }
                               if (row.requiresAdmin) {
                                   right = badgeBefore(p, right, line.center().y(), text("performance.badgeAdmin"),
                                                       paint::colour(Theme::magenta), QStringLiteral("lock.fill")) -
                                           6;
                               }
                               // The width never falls below 10, so the fitting still gets a
                               // usable width when the badges fill the line.
                               const QRectF title(frame.right() + 10, line.top(),
                                                  std::max(10.0, right - 8 - frame.right() - 10), line.height());
                               const paint::FittedText fitted =
                                   paint::fit(text(QString::fromLatin1(row.titleKey())),
                                              paint::font(13, QFont::DemiBold), title.width(), 1);
                               p.setFont(fitted.font);
                               p.setPen(paint::white(0.95));
                               p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
                               y += rowHeight;
                           }
                       }),
                   {});
        // One warning however many tasks need it: the engine asks for the password once.
        if (std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.requiresAdmin; })) {
            addSpacing(12);
            addContent(new WarningRow(QStringLiteral("lock.fill"), text("performance.adminOnce")), {});
        }
        addButtons(QStringLiteral("confirm.cancel"), QStringLiteral("performance.run"), QStringLiteral("tornado"),
                   FooterNote::none);
        // Dismissing the sheet drops the pending run in the same way as its cancel button.
        setOnDismiss([this] { model_.cancelRun(); });
        break;
    }
    case Kind::result: {
        // A reference into the model, used only while this sheet is being built. ResultRows
        // receives its own copy, so it can go on painting whatever the model later does with its
        // results.
        const auto& results = *model_.runResults();
        const Heading heading = resultHeading(results);
        // What the sheet says, for a scripted run to read: its title and why each task failed.
        daziru::platform::logLine("ui", "performance result: " + text(heading.titleKey).toStdString());
        for (const auto& result : results) {
            if (auto reason = failureReason(result, model_.commandTable())) {
                // Line breaks become spaces, so that each failure stays on one line of the log.
                daziru::platform::logLine("ui", "performance failed " + std::string(rawValue(result.id)) + ": " +
                                                    reason->replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
            }
        }
        addContent(new SheetHeader(heading.symbol, heading.titleKey), {});
        addSpacing(18);
        // Without a host the limit is worked out from a height of 740, which gives the list up to
        // 396.
        const int available = host ? host->height() : 740;
        auto* list = plainScrollArea(new ResultRows(model_, results), resultListHeight(results, listLimit(available)));
        // The card takes the height the scroll area ended up with and paints only its face and
        // border. The rows are a child widget and so are drawn on top of it.
        auto* card = new ListCard(list->height(), [](QPainter&, const QRectF&) {});
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(list);
        addContent(card, {});
        bool restart = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.restartRecommended; });
        if (restart) {
            addSpacing(12);
            addContent(new WarningRow(QStringLiteral("arrow.clockwise"), text("performance.restartNote")), {});
        }
        addDoneFooter([this] { model_.dismissResults(); }, FooterNote::none);
        break;
    }
    case Kind::remove: {
        // Copied, since the painting below goes on using the row for as long as the sheet is open.
        const PerformanceLaunchRow row = *model_.pendingRemoval();
        const QString kind = text(PerformanceFormat::kindKey(row.kind, model_.environment().linuxSources.has_value()));
        addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("performance.removeTitle")), {});
        addSpacing(18);
        // These are the same figures the painting uses: 42 for the name line, 1 for the rule and
        // 30 for the path. That makes 73 with an item and 43 without one.
        const double height = 42 + 1 + (row.item ? 30 : 0);
        addContent(
            new ListCard(height,
                         [row, kind](QPainter& p, const QRectF& card) {
                             const QRectF identity(card.left() + 14, card.top(), card.width() - 28, 42);
                             const QRectF frame(identity.left(), identity.center().y() - 13, 26, 26);
                             // The gear takes the same frame as the icon would, so the name starts
                             // at the same place either way.
                             if (!iconIn(p, frame, row.appURL))
                                 symbolIn(p, frame, QStringLiteral("gearshape.fill"), 15, spectrum(frame));
                             const double badgeLeft = badgeBefore(p, identity.right(), identity.center().y(),
                                                                  kind,
                                                                  paint::colour(Theme::cyan), {});
                             const QRectF name(frame.right() + 10, identity.top(),
                                               std::max(10.0, badgeLeft - 8 - frame.right() - 10), identity.height());
                             // Cut in the middle, so that the start and the end of a long name
                             // both stay readable.
                             const paint::FittedText fitted =
                                 paint::fit(QString::fromStdString(row.name), paint::font(13, QFont::DemiBold),
                                            name.width(), 1, Qt::ElideMiddle);
                             p.setFont(fitted.font);
                             p.setPen(paint::white(0.95));
                             p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
                             p.fillRect(QRectF(card.left(), identity.bottom(), card.width(), 1), paint::white(0.07));
                             // Must come before the path is drawn, as that reads row.item. Without
                             // an item the card ends right after the rule.
                             if (!row.item) return;
                             const QRectF path(card.left() + 14, identity.bottom() + 1, card.width() - 28, 30);
                             const QRectF glyph(path.left(), path.top(), 26, path.height());
                             symbolIn(p, glyph, QStringLiteral("doc.fill"), 9.5, spectrum(glyph));
                             const QRectF words(glyph.right() + 8, path.top(), path.right() - glyph.right() - 8,
                                                path.height());
                             const QFont mono = paint::font(10, QFont::Normal, paint::Design::monospaced);
                             p.setFont(mono);
                             p.setPen(paint::white(0.72));
                             p.drawText(words, Qt::AlignLeft | Qt::AlignVCenter,
                                        QFontMetricsF(mono).elidedText(
                                            PathFormat::shortPath(QString::fromStdString(row.item->plistURL)),
                                            Qt::ElideMiddle, words.width()));
                         }),
            {});
        addButtons(QStringLiteral("confirm.cancel"), QStringLiteral("performance.remove"), QStringLiteral("tornado"),
                   FooterNote::trash);
        setOnDismiss([this] { model_.cancelRemoval(); });
        break;
    }
    case Kind::quit: {
        // Copied for the same reason as the removal's row: the card keeps painting it while the
        // model's pending quit may change.
        const PerformanceConsumer consumer = *model_.pendingQuit();
        // The formatted title goes to the header as its key and shows unchanged.
        addContent(new SheetHeader(QStringLiteral("power"), text("performance.quitTitle", {shownName(consumer.name)})),
                   {});
        addSpacing(18);
        addContent(
            new ListCard(48,
                         [consumer](QPainter& p, const QRectF& card) {
                             const QRectF line(card.left() + 14, card.top(), card.width() - 28, card.height());
                             double x = line.left();
                             // The name moves right by the icon and its gap only when an icon was
                             // really drawn; otherwise it starts at the line's left edge.
                             if (iconIn(p, QRectF(x, line.center().y() - 15, 30, 30), consumer.bundlePath))
                                 x += 30 + 10;
                             const QFont mono = paint::font(11.5, QFont::Medium, paint::Design::monospaced);
                             const QString memory =
                                 ByteFormat::string(ByteFormat::capped(consumer.memoryBytes), ByteStyle::memory);
                             const QString percent = PerformanceFormat::percent(consumer.cpuPercent);
                             // Laid from the right: memory, processor share, then the name in what
                             // remains. With the edge at 400, a memory text 60 wide and a share 40
                             // wide, the share ends at 330 and the name at 282.
                             double right = line.right();
                             const double memoryWidth = paint::textWidth(memory, mono);
                             p.setFont(mono);
                             p.setPen(paint::colour(Theme::cyan, 0.9));
                             p.drawText(QRectF(right - memoryWidth - 1, line.top(), memoryWidth + 1, line.height()),
                                        Qt::AlignRight | Qt::AlignVCenter, memory);
                             right -= memoryWidth + 10;
                             const double percentWidth = paint::textWidth(percent, mono);
                             p.setPen(paint::white(0.8));
                             p.drawText(QRectF(right - percentWidth - 1, line.top(), percentWidth + 1, line.height()),
                                        Qt::AlignRight | Qt::AlignVCenter, percent);
                             right -= percentWidth + 8;
                             const QRectF name(x, line.top(), std::max(10.0, right - x), line.height());
                             const paint::FittedText fitted = paint::fit(
                                 shownName(consumer.name), paint::font(13, QFont::DemiBold), name.width(), 1);
                             p.setFont(fitted.font);
                             p.setPen(paint::white(0.95));
                             p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
                         }),
            {});
        addSpacing(12);
        addContent(new WarningRow(QStringLiteral("doc.badge.ellipsis"), text("performance.quitNote")), {});
        addButtons(QStringLiteral("confirm.cancel"), QStringLiteral("performance.quit"), QStringLiteral("power"),
                   FooterNote::none);
        setOnDismiss([this] { model_.cancelQuit(); });
        break;
    }
    }
}

// Shared by the three kinds that ask a question; the result sheet has a footer of its own. The
// handlers look at kind_ when clicked, so a new kind that uses these buttons needs a line in both.
void PerformanceSheet::addButtons(const QString& cancelKey, const QString& actionKey, const QString& symbol,
                                  FooterNote note) {
    auto* cancel = new QuietButton(cancelKey, {}, 50);
    auto* action = new GlowButton(actionKey, symbol);
    addConfirmFooter(cancel, action, note);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (kind_ == Kind::runConfirm) model_.cancelRun();
        if (kind_ == Kind::remove) model_.cancelRemoval();
        if (kind_ == Kind::quit) model_.cancelQuit();
    });
    // Only the model is told here. The handler does not close the sheet itself, so that has to
    // follow from the model's change or from the base class.
    connect(action, &QAbstractButton::clicked, this, [this] {
        if (kind_ == Kind::runConfirm) model_.confirmRun();
        if (kind_ == Kind::remove) model_.confirmRemoval();
        if (kind_ == Kind::quit) model_.confirmQuit();
    });
}

// The host must not be null, as its rectangle is read at once. The swirl and the caption are
// created without a parent and become children of the stage when the layout takes them in.
PerformanceRunStage::PerformanceRunStage(QWidget* host)
    : QWidget(host), swirl_(new DaziruView(ScanPhase::cleaning)),
      caption_(new Caption(QStringLiteral("performance.running"), paint::colour(Theme::cyan, 0.85))) {
    setGeometry(host->rect());
    // The stage is not in the host's layout, so it watches the host's resize events to go on
    // covering it.
    host->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(18);
    // This stretch and the equal one at the end keep the swirl and its caption together in the
    // middle, whatever the height.
    column->addStretch(1);
    swirl_->setFixedSize(360, 360);
    column->addWidget(swirl_, 0, Qt::AlignHCenter);
    column->addWidget(caption_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setAccessibleName(text("performance.running"));
}

bool PerformanceRunStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Always false, so the host still handles its own events, including the resize seen here.
    return false;
}

void PerformanceRunStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.72f));
    // The stage sits over the list's text: beneath the swirl and its caption the dark deepens so
    // that text does not show through them.
    const QRectF stack = QRectF(swirl_->geometry()).united(QRectF(caption_->geometry()));
    // The radius follows the longer side, so the shade reaches past the swirl and caption: a stack
    // of 360 by 400 gives 300. It stays dark out to 0.6 of that, 180, and fades to nothing at 300.
    const double radius = std::max(stack.width(), stack.height()) * 0.75;
    QRadialGradient shade(stack.center(), radius);
    shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.75f));
    shade.setColorAt(0.6, QColor::fromRgbF(0, 0, 0, 0.7f));
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
    // Drawn over the even dark, so the two add up: at the centre 1 - 0.28 * 0.25 = 0.93 of the
    // list is covered, at the edge of the shade only the first 0.72. Past the radius the last,
    // clear colour continues, so the whole rectangle can be filled.
    p.fillRect(rect(), shade);
}

} // namespace vuzavo
