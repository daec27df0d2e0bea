#include "VuzavoVuzeraz/Performance/Views/PerformanceSheets.h"

#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceFormat.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vuzavo {

using namespace daziru::maintenance;

namespace {

constexpr double headerHeight = 36;
constexpr double metricHeight = 18;

std::uint64_t saturatedSum(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::int64_t capped(std::uint64_t value) { return value > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(value); }
QString memoryText(const MemoryStats& stats) {
    return ByteFormat::string(capped(saturatedSum(stats.freeBytes, stats.speculativeBytes)));
}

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

struct StatusLook {
    const char* symbol;
    QColor tint;
    const char* key;
};

StatusLook statusLook(MaintenanceStatus status) {
    switch (status) {
    case MaintenanceStatus::succeeded:
        return {"checkmark", paint::colour(Theme::mint), "performance.statusOK"};
    case MaintenanceStatus::nothingToDo:
        return {"checkmark", paint::white(0.6), "performance.statusNothing"};
    case MaintenanceStatus::failed:
        return {"xmark.circle.fill", paint::colour(Theme::magenta), "performance.statusFailed"};
    case MaintenanceStatus::cancelled:
        return {"arrow.uturn.backward", paint::colour(Theme::amber), "performance.statusCancelled"};
    case MaintenanceStatus::notAuthorized:
        return {"xmark", paint::colour(Theme::amber), "performance.statusDenied"};
    }
    return {"", paint::white(0.6), ""};
}

double resultHeight(const MaintenanceResult& result) {
    auto lines = PerformanceSheet::metrics(result).size();
    return lines == 0 ? headerHeight + 1 : headerHeight + 6 + metricHeight * double(lines) + 1;
}

// The result rows, drawn whole (at most seven tasks).
class ResultRows : public QWidget {
public:
    ResultRows(const PerformanceModel& model, std::vector<MaintenanceResult> results)
        : model_(model), results_(std::move(results)) {
        double h = 0;
        for (const auto& result : results_) h += resultHeight(result);
        setFixedHeight(int(std::ceil(h)));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double y = 0;
        for (const auto& result : results_) {
            StatusLook look = statusLook(result.status);
            QRectF header(14, y, width() - 28, headerHeight);
            drawSymbol(p, QRectF(header.left(), header.center().y() - 9, 18, 18), QString::fromLatin1(look.symbol),
                       QBrush(look.tint));
            if (const auto* row = model_.row(result.id)) {
                p.setFont(paint::font(13, QFont::DemiBold));
                p.setPen(paint::white(0.95));
                p.drawText(header.adjusted(32, 0, -120, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           text(QString::fromLatin1(row->titleKey())));
            }
            p.setFont(paint::font(11.5, QFont::Medium));
            p.setPen(look.tint);
            p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, text(QString::fromLatin1(look.key)));
            y += headerHeight;
            auto lines = PerformanceSheet::metrics(result);
            p.setFont(paint::font(11, QFont::Normal, paint::Design::monospaced));
            for (const auto& line : lines) {
                QRectF rect(46, y, width() - 60, metricHeight);
                p.setPen(paint::white(0.5));
                p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line.label);
                QString value = line.before.isEmpty() ? line.after : line.before + QStringLiteral("  →  ") + line.after;
                p.setPen(paint::white(0.9));
                p.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, value);
                y += metricHeight;
            }
            if (!lines.empty()) y += 6;
            p.setPen(paint::white(0.08));
            p.drawLine(QPointF(14, y + 0.5), QPointF(width() - 14, y + 0.5));
            y += 1;
        }
    }

private:
    const PerformanceModel& model_;
    std::vector<MaintenanceResult> results_;
};

QWidget* plainText(const QString& value, double size, const QColor& colour) {
    class Text : public QWidget {
    public:
        Text(QString value, double size, QColor colour)
            : value_(std::move(value)), size_(size), colour_(std::move(colour)) {
            setAttribute(Qt::WA_TranslucentBackground);
            setMinimumHeight(int(std::ceil(paint::lineHeight(paint::font(size_, QFont::Medium)) * 1.3)));
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setFont(paint::font(size_, QFont::Medium));
            p.setPen(colour_);
            p.drawText(rect(), Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(value_, Qt::ElideMiddle, width()));
        }

    private:
        QString value_;
        double size_;
        QColor colour_;
    };
    return new Text(value, size, colour);
}

} // namespace

std::int64_t freedBytesOf(std::uint64_t freeBefore, std::uint64_t speculativeBefore, std::uint64_t freeAfter,
                          std::uint64_t speculativeAfter) {
    std::int64_t before = capped(saturatedSum(freeBefore, speculativeBefore));
    std::int64_t after = capped(saturatedSum(freeAfter, speculativeAfter));
    return after > before ? after - before : 0;
}

std::vector<PerformanceSheet::MetricLine> PerformanceSheet::metrics(const MaintenanceResult& result) {
    std::vector<MetricLine> lines;
    if (!result.after) return lines;
    const MaintenanceMetric& after = *result.after;
    const MaintenanceMetric* before =
        result.status == MaintenanceStatus::nothingToDo || !result.before ? nullptr : &*result.before;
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
        lines.push_back({text("performance.metricVolume"), QString(),
                         text(report->isHealthy ? "performance.volumeOK" : "performance.volumeProblem")});
    }
    return lines;
}

int PerformanceSheet::resultListHeight(const std::vector<MaintenanceResult>& results) {
    double h = 0;
    for (const auto& result : results) h += resultHeight(result);
    return int(std::ceil(std::min<double>(h, listLimit)));
}

PerformanceSheet::PerformanceSheet(QWidget* host, PerformanceModel& model, Kind kind)
    : ModuleSheet(host, sheetWidth), model_(model), kind_(kind) {
    switch (kind) {
    case Kind::runConfirm: {
        addContent(new SheetHeader(QStringLiteral("bolt.fill"), QStringLiteral("performance.confirmTitle"),
                                   QStringLiteral("performance.confirmMessage")),
                   {});
        addSpacing(14);
        bool admin = false;
        for (const auto& row : model_.pendingRun().value_or(std::vector<PerformanceTaskRow>{})) {
            admin = admin || row.requiresAdmin;
            addContent(plainText(text(QString::fromLatin1(row.titleKey())) +
                                     (row.requiresAdmin ? QStringLiteral("  ·  ") + text("performance.badgeAdmin")
                                                        : QString()),
                                 13, paint::white(0.9)),
                       {});
        }
        if (admin) {
            addSpacing(12);
            addContent(new WarningRow(QStringLiteral("lock.fill"), text("performance.adminNote")), {});
        }
        addButtons(QStringLiteral("confirm.cancel"), QStringLiteral("performance.runNow"), QStringLiteral("bolt.fill"));
        setOnDismiss([this] { model_.cancelRun(); });
        break;
    }
    case Kind::result: {
        const auto& results = *model_.runResults();
        addContent(new SheetHeader(QStringLiteral("checkmark.seal.fill"), QStringLiteral("performance.resultTitle")),
                   {});
        addSpacing(14);
        addContent(plainScrollArea(new ResultRows(model_, results), resultListHeight(results)), {});
        bool restart = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.restartRecommended; });
        if (restart) {
            addSpacing(12);
            addContent(new WarningRow(QStringLiteral("arrow.counterclockwise"), text("performance.restartNote")), {});
        }
        addSpacing(20);
        auto* done = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
        addContent(done, {});
        setDefaultButton(done);
        connect(done, &QAbstractButton::clicked, this, [this] { model_.dismissResults(); });
        break;
    }
    case Kind::remove: {
        const auto& row = *model_.pendingRemoval();
        addContent(new SheetHeader(QStringLiteral("trash.fill"), QStringLiteral("performance.removeTitle"),
                                   QStringLiteral("performance.removeMessage")),
                   {});
        addSpacing(14);
        addContent(plainText(QString::fromStdString(row.name), 14, paint::white(0.95)), {});
        addContent(plainText(QString::fromStdString(row.id), 10.5, paint::white(0.5)), {});
        addButtons(QStringLiteral("confirm.cancel"), QStringLiteral("performance.removeNow"),
                   QStringLiteral("trash.fill"));
        setOnDismiss([this] { model_.cancelRemoval(); });
        break;
    }
    case Kind::quit: {
        const auto& consumer = *model_.pendingQuit();
        addContent(new SheetHeader(QStringLiteral("xmark.circle.fill"), QStringLiteral("performance.quitTitle"),
                                   QStringLiteral("performance.quitMessage")),
                   {});
        addSpacing(14);
        addContent(plainText(QString::fromStdString(consumer.name), 14, paint::white(0.95)), {});
        addButtons(QStringLiteral("confirm.cancel"), QStringLiteral("performance.quitNow"), QStringLiteral("xmark"));
        setOnDismiss([this] { model_.cancelQuit(); });
        break;
    }
    }
}

void PerformanceSheet::addButtons(const QString& cancelKey, const QString& actionKey, const QString& symbol) {
    addSpacing(20);
    auto* cancel = new QuietButton(cancelKey, {}, 50);
    auto* action = new GlowButton(actionKey, symbol);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(cancel, 1);
    row->addWidget(action, 1);
    addContent(buttons, {});
    setDefaultButton(action);
    setCancelButton(cancel);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (kind_ == Kind::runConfirm) model_.cancelRun();
        if (kind_ == Kind::remove) model_.cancelRemoval();
        if (kind_ == Kind::quit) model_.cancelQuit();
    });
    connect(action, &QAbstractButton::clicked, this, [this] {
        if (kind_ == Kind::runConfirm) model_.confirmRun();
        if (kind_ == Kind::remove) model_.confirmRemoval();
        if (kind_ == Kind::quit) model_.confirmQuit();
    });
}

PerformanceRunStage::PerformanceRunStage(QWidget* host) : QWidget(host) {
    setGeometry(host->rect());
    host->installEventFilter(this);
}

bool PerformanceRunStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void PerformanceRunStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), paint::colour(Theme::night, 0.82));
    QPointF centre = QRectF(rect()).center();
    p.setPen(QPen(paint::colour(Theme::cyan, 0.8), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(centre.x() - 44, centre.y() - 80, 88, 88), 90 * 16, -250 * 16);
    p.setFont(paint::font(18, QFont::DemiBold, paint::Design::rounded));
    p.setPen(paint::white(0.95));
    p.drawText(QRectF(0, centre.y() + 24, width(), 30), Qt::AlignCenter, text("performance.running"));
    p.setFont(paint::font(12, QFont::Normal));
    p.setPen(paint::white(0.55));
    p.drawText(QRectF(0, centre.y() + 56, width(), 24), Qt::AlignCenter, text("performance.runningHint"));
}

} // namespace vuzavo
