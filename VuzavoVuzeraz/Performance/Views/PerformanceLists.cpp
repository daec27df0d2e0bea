#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"

#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceFormat.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using daziru::maintenance::MaintenanceTaskID;

namespace {

constexpr double sidePadding = 24;

void text(QPainter& p, const QRectF& rect, const QString& value, const QFont& font, const QColor& colour,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(rect, int(alignment), QFontMetricsF(font).elidedText(value, Qt::ElideMiddle, rect.width()));
}

void checkMark(QPainter& p, const QRectF& rect, bool on, double opacity) {
    p.setPen(QPen(paint::white(0.35 * opacity), 1.5));
    p.setBrush(on ? QBrush(paint::colour(Theme::cyan, opacity)) : Qt::NoBrush);
    p.drawEllipse(rect);
    if (on)
        drawSymbol(p, rect.adjusted(4, 4, -4, -4), QStringLiteral("checkmark"), QBrush(paint::colour(Theme::night)));
}

void toggleSwitch(QPainter& p, const QRectF& rect, bool on, bool busy) {
    p.setPen(Qt::NoPen);
    p.setBrush(on ? paint::colour(Theme::mint, busy ? 0.4 : 0.85) : paint::white(busy ? 0.08 : 0.18));
    p.drawPath(paint::capsule(rect));
    double knob = rect.height() - 4;
    QRectF circle(on ? rect.right() - knob - 2 : rect.left() + 2, rect.top() + 2, knob, knob);
    p.setBrush(paint::white(0.95));
    p.drawEllipse(circle);
}

QString kindKey(PerformanceLaunchKind kind) {
    switch (kind) {
    case PerformanceLaunchKind::userAgent:
        return QStringLiteral("performance.kindUser");
    case PerformanceLaunchKind::globalAgent:
        return QStringLiteral("performance.kindGlobal");
    case PerformanceLaunchKind::daemon:
        return QStringLiteral("performance.kindDaemon");
    case PerformanceLaunchKind::loginItem:
        return QStringLiteral("performance.kindLogin");
    case PerformanceLaunchKind::backgroundItem:
        return QStringLiteral("performance.kindBackground");
    }
    return {};
}

// A badge that ends at `right`, centred on `centreY`.
void badge(QPainter& p, double right, double centreY, const QString& title, const RGB& tint) {
    double width = Badge::widthFor(title, {});
    Badge::paint(p, QRectF(right - width, centreY - Badge::fixedHeight / 2.0, width, Badge::fixedHeight), title,
                 paint::colour(tint), {});
}

bool changeable(const PerformanceLaunchRow& row) {
    return row.item && row.item->scope == daziru::maintenance::LaunchItemScope::userAgent;
}

} // namespace

// MARK: Task cards

PerformanceTaskList::PerformanceTaskList(PerformanceModel& model, QWidget* parent)
    : PaintedList(parent), model_(model) {
    refresh();
}

void PerformanceTaskList::refresh() {
    setContentHeight(double(model_.tasks().size()) * (cardHeight + spacing) + spacing);
    viewport()->update();
}

void PerformanceTaskList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    refresh();
}

QRectF PerformanceTaskList::cardRect(std::size_t index) const {
    return QRectF(sidePadding, double(index) * (cardHeight + spacing) - scrollOffset(),
                  viewport()->width() - 2 * sidePadding, cardHeight);
}

void PerformanceTaskList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const auto& tasks = model_.tasks();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        QRectF card = cardRect(i);
        if (card.bottom() < 0 || card.top() > viewport()->height()) continue;
        const auto& row = tasks[i];
        bool selected = model_.selectedTasks().contains(row.id);
        double opacity = row.isAvailable ? 1.0 : 0.45;
        p.setOpacity(opacity);
        cardGlass(p, card, 18, selected || card.contains(hover()));
        p.setOpacity(1);
        checkMark(p, QRectF(card.left() + 18, card.center().y() - 11, 22, 22), selected, opacity);
        QRectF words(card.left() + 56, card.top() + 14, card.width() - 56 - 190, 22);
        text(p, words, vuzavo::text(QString::fromLatin1(row.titleKey())), paint::font(14, QFont::DemiBold),
             paint::white(0.95 * opacity));
        text(p, words.translated(0, 24), vuzavo::text(QString::fromLatin1(row.effectKey())),
             paint::font(11.5, QFont::Normal), paint::white(0.55 * opacity));
        QRectF side(card.right() - 180, card.top(), 164, card.height());
        if (!row.isAvailable) {
            badge(p, side.right(), card.center().y(), vuzavo::text("performance.badgeUnavailable"), Theme::amber);
            continue;
        }
        if (row.requiresAdmin) {
            text(p, side.adjusted(0, 12, 0, -card.height() / 2), vuzavo::text("performance.needsPassword"),
                 paint::font(10.5, QFont::Medium), paint::colour(Theme::amber, 0.8), Qt::AlignRight | Qt::AlignVCenter);
        }
        auto last = model_.lastRuns().find(row.id);
        QString lastText = last == model_.lastRuns().end() ? vuzavo::text("performance.neverRun")
                                                           : PerformanceFormat::lastRun(last->second);
        text(p, side.adjusted(0, card.height() / 2, 0, -12), lastText,
             paint::font(10.5, QFont::Normal, paint::Design::monospaced), paint::white(0.5),
             Qt::AlignRight | Qt::AlignVCenter);
    }
}

void PerformanceTaskList::mousePressEvent(QMouseEvent* event) {
    for (std::size_t i = 0; i < model_.tasks().size(); ++i) {
        if (cardRect(i).contains(event->position())) {
            PerformanceTaskRow row = model_.tasks()[i];
            model_.toggle(row);
            return;
        }
    }
}

// MARK: Launch rows

PerformanceLaunchList::PerformanceLaunchList(PerformanceModel& model, QWidget* parent)
    : PaintedList(parent), model_(model) {
    refresh();
}

void PerformanceLaunchList::refresh() {
    setContentHeight(double(model_.visibleLaunchRows().size()) * rowHeight + 16);
    viewport()->update();
}

void PerformanceLaunchList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    refresh();
}

QRectF PerformanceLaunchList::rowRect(std::size_t index) const {
    return QRectF(sidePadding, double(index) * rowHeight - scrollOffset(), viewport()->width() - 2 * sidePadding,
                  rowHeight - 6);
}

QRectF PerformanceLaunchList::switchRect(std::size_t index) const {
    QRectF row = rowRect(index);
    return QRectF(row.right() - 60, row.center().y() - 11, 40, 22);
}

QRectF PerformanceLaunchList::removeRect(std::size_t index) const {
    QRectF row = rowRect(index);
    return QRectF(row.right() - 100, row.center().y() - 13, 26, 26);
}

void PerformanceLaunchList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (!model_.launchLoaded()) {
        text(p, QRectF(viewport()->rect()), vuzavo::text("performance.scanningLaunch"), paint::font(13, QFont::Medium),
             paint::white(0.6), Qt::AlignCenter);
        return;
    }
    auto rows = model_.visibleLaunchRows();
    if (rows.empty()) {
        text(p, QRectF(viewport()->rect()), vuzavo::text("performance.noLaunchItems"), paint::font(13, QFont::Medium),
             paint::white(0.5), Qt::AlignCenter);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QRectF rect = rowRect(i);
        if (rect.bottom() < 0 || rect.top() > viewport()->height()) continue;
        const auto& row = rows[i];
        cardGlass(p, rect, 14, rect.contains(hover()));
        p.setPen(Qt::NoPen);
        p.setBrush(row.isRunning ? paint::colour(Theme::mint) : paint::white(row.isEnabled ? 0.3 : 0.12));
        p.drawEllipse(QRectF(rect.left() + 14, rect.center().y() - 4, 8, 8));
        QRectF words(rect.left() + 34, rect.top() + 7, rect.width() - 34 - 250, 20);
        text(p, words, QString::fromStdString(row.name), paint::font(13, QFont::DemiBold),
             paint::white(row.isEnabled ? 0.95 : 0.55));
        QString detail = QString::fromStdString(row.label);
        if (row.developer) detail += QStringLiteral("  ·  ") + QString::fromStdString(*row.developer);
        text(p, words.translated(0, 20), detail, paint::font(10.5, QFont::Normal, paint::Design::monospaced),
             paint::white(0.45));
        badge(p, rect.right() - 110, rect.center().y(), vuzavo::text(kindKey(row.kind)),
              row.isBroken ? Theme::magenta : Theme::blue);
        bool busy = model_.busyLaunch().contains(row.id);
        if (changeable(row)) {
            toggleSwitch(p, switchRect(i), row.isEnabled, busy);
            drawSymbol(p, removeRect(i).adjusted(4, 4, -4, -4), QStringLiteral("trash"),
                       QBrush(paint::white(busy ? 0.2 : 0.55)));
        } else if (row.item) {
            text(p, QRectF(rect.right() - 104, rect.top(), 92, rect.height()), vuzavo::text("performance.adminOnly"),
                 paint::font(10, QFont::Medium), paint::colour(Theme::amber, 0.7), Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

void PerformanceLaunchList::mousePressEvent(QMouseEvent* event) {
    auto rows = model_.visibleLaunchRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!changeable(rows[i])) continue;
        if (switchRect(i).adjusted(-6, -6, 6, 6).contains(event->position())) {
            model_.setEnabled(rows[i], !rows[i].isEnabled);
            return;
        }
        if (removeRect(i).contains(event->position())) {
            model_.requestRemoval(rows[i]);
            return;
        }
    }
}

// MARK: Consumers

PerformanceConsumersList::PerformanceConsumersList(PerformanceModel& model, QWidget* parent)
    : PaintedList(parent), model_(model) {
    refresh();
}

void PerformanceConsumersList::refresh() {
    setContentHeight(44 + double(std::max(model_.topCPU().size(), model_.topMemory().size())) * rowHeight + 16);
    viewport()->update();
}

void PerformanceConsumersList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    refresh();
}

void PerformanceConsumersList::showEvent(QShowEvent* event) {
    PaintedList::showEvent(event);
    model_.consumersAppeared();
}

void PerformanceConsumersList::hideEvent(QHideEvent* event) {
    PaintedList::hideEvent(event);
    model_.consumersDisappeared();
}

QRectF PerformanceConsumersList::rowRect(bool memoryColumn, std::size_t index) const {
    double columnWidth = (viewport()->width() - 2 * sidePadding - 12) / 2;
    double x = sidePadding + (memoryColumn ? columnWidth + 12 : 0);
    return QRectF(x, 44 + double(index) * rowHeight - scrollOffset(), columnWidth, rowHeight - 6);
}

QRectF PerformanceConsumersList::quitRect(bool memoryColumn, std::size_t index) const {
    QRectF row = rowRect(memoryColumn, index);
    return QRectF(row.right() - 34, row.center().y() - 12, 24, 24);
}

void PerformanceConsumersList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (!model_.hasSamples()) {
        text(p, QRectF(viewport()->rect()),
             vuzavo::text(model_.isPaused() ? "performance.paused" : "performance.sampling"),
             paint::font(13, QFont::Medium), paint::white(0.55), Qt::AlignCenter);
        return;
    }
    for (bool memory : {false, true}) {
        QRectF head = rowRect(memory, 0).translated(0, -40);
        head.setHeight(32);
        text(p, head, paint::upper(vuzavo::text(memory ? "performance.byMemory" : "performance.byCPU")),
             paint::font(11, QFont::DemiBold), paint::white(0.5));
        const auto& list = memory ? model_.topMemory() : model_.topCPU();
        double top = 0;
        for (const auto& consumer : list)
            top = std::max(top, memory ? double(consumer.memoryBytes) : consumer.cpuPercent);
        for (std::size_t i = 0; i < list.size(); ++i) {
            QRectF rect = rowRect(memory, i);
            const auto& consumer = list[i];
            cardGlass(p, rect, 12, rect.contains(hover()));
            double share = top > 0 ? (memory ? double(consumer.memoryBytes) : consumer.cpuPercent) / top : 0;
            QRectF bar(rect.left() + 12, rect.bottom() - 8, (rect.width() - 60) * share, 3);
            p.setPen(Qt::NoPen);
            p.setBrush(paint::colour(memory ? Theme::violet : Theme::cyan, 0.8));
            p.drawPath(paint::capsule(bar));
            QString name = QString::fromStdString(consumer.name);
            if (consumer.isSelf) name += QStringLiteral("  ") + vuzavo::text("performance.thisApp");
            text(p, QRectF(rect.left() + 12, rect.top() + 4, rect.width() - 150, 28), name,
                 paint::font(12.5, QFont::DemiBold), paint::white(0.9));
            QString value =
                memory ? ByteFormat::string(std::int64_t(std::min<std::uint64_t>(consumer.memoryBytes, INT64_MAX)))
                       : PerformanceFormat::percent(consumer.cpuPercent);
            text(p, QRectF(rect.right() - 150, rect.top() + 4, 110, 28), value,
                 paint::font(12, QFont::Medium, paint::Design::monospaced), paint::white(0.75),
                 Qt::AlignRight | Qt::AlignVCenter);
            if (consumer.quitPID && !consumer.isSelf) {
                drawSymbol(p, quitRect(memory, i).adjusted(3, 3, -3, -3), QStringLiteral("xmark.circle.fill"),
                           QBrush(paint::white(0.5)));
            }
        }
    }
}

void PerformanceConsumersList::mousePressEvent(QMouseEvent* event) {
    for (bool memory : {false, true}) {
        const auto& list = memory ? model_.topMemory() : model_.topCPU();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].quitPID && !list[i].isSelf && quitRect(memory, i).contains(event->position())) {
                PerformanceConsumer consumer = list[i];
                model_.requestQuit(consumer);
                return;
            }
        }
    }
}

// MARK: Health grid

PerformanceHealthGrid::PerformanceHealthGrid(PerformanceModel& model, QWidget* parent)
    : PaintedList(parent), model_(model), timer_(new QTimer(this)) {
    timer_->setInterval(int(refreshSeconds * 1000));
    connect(timer_, &QTimer::timeout, this, [this] { model_.refreshHealth(); });
    refresh();
}

bool PerformanceHealthGrid::isRefreshing() const { return timer_->isActive(); }

void PerformanceHealthGrid::showEvent(QShowEvent* event) {
    PaintedList::showEvent(event);
    timer_->start();
}

void PerformanceHealthGrid::hideEvent(QHideEvent* event) {
    PaintedList::hideEvent(event);
    timer_->stop();
}

std::vector<QString> PerformanceHealthGrid::cardKeys() const {
    std::vector<QString> keys = {"performance.healthDisk", "performance.healthMemory", "performance.healthSwap"};
    if (model_.health() && model_.health()->battery) keys.emplace_back("performance.healthBattery");
    keys.emplace_back("performance.healthThermal");
    keys.emplace_back("performance.healthUpdates");
    return keys;
}

void PerformanceHealthGrid::refresh() {
    setContentHeight(std::ceil(double(cardKeys().size()) / 2) * (cardHeight + 12) + 12);
    viewport()->update();
}

void PerformanceHealthGrid::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    refresh();
}

void PerformanceHealthGrid::paintEvent(QPaintEvent*) {
    using namespace daziru::maintenance;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const auto& health = model_.health();
    auto keys = cardKeys();
    double columnWidth = std::max(10.0, (viewport()->width() - 2 * sidePadding - 12) / 2);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        QRectF card(sidePadding + double(i % 2) * (columnWidth + 12),
                    double(i / 2) * (cardHeight + 12) - scrollOffset(), columnWidth, cardHeight);
        cardGlass(p, card, 18, card.contains(hover()));
        QString value = QStringLiteral("—");
        QString detail;
        PerformanceLevel level = PerformanceLevel::good;
        double share = -1;
        const QString& key = keys[i];
        if (health && key == "performance.healthDisk" && health->disk) {
            level = model_.diskLevel();
            value = ByteFormat::string(health->disk->availableForImportantUsageBytes);
            detail = vuzavo::text("performance.availableOf", {ByteFormat::string(health->disk->totalBytes)});
            if (health->disk->totalBytes > 0) {
                share = 1 - double(health->disk->availableForImportantUsageBytes) / double(health->disk->totalBytes);
            }
        } else if (health && key == "performance.healthMemory") {
            level = model_.level(PerformanceIssue::memory);
            std::uint64_t used = health->memoryUsedBytes.value_or(0);
            value = ByteFormat::string(std::int64_t(std::min<std::uint64_t>(used, INT64_MAX)));
            detail = vuzavo::text(
                "performance.usedOf",
                {ByteFormat::string(std::int64_t(std::min<std::uint64_t>(health->physicalMemoryBytes, INT64_MAX)))});
            if (health->physicalMemoryBytes > 0) share = double(used) / double(health->physicalMemoryBytes);
        } else if (health && key == "performance.healthSwap" && health->swap) {
            value = ByteFormat::string(std::int64_t(std::min<std::uint64_t>(health->swap->usedBytes, INT64_MAX)));
            detail = vuzavo::text(
                "performance.usedOf",
                {ByteFormat::string(std::int64_t(std::min<std::uint64_t>(health->swap->totalBytes, INT64_MAX)))});
            if (health->swap->totalBytes > 0)
                share = double(health->swap->usedBytes) / double(health->swap->totalBytes);
        } else if (health && key == "performance.healthBattery" && health->battery) {
            level = model_.batteryLevel();
            auto percent = health->battery->healthPercent();
            value = percent ? PerformanceFormat::percent(*percent) : QStringLiteral("—");
            if (health->battery->cycleCount)
                detail = vuzavo::text("performance.cycles", {QString::number(*health->battery->cycleCount)});
            if (percent) share = std::min(1.0, *percent / 100);
        } else if (health && key == "performance.healthThermal") {
            level = model_.level(PerformanceIssue::thermal);
            static const char* names[] = {"performance.thermalNominal", "performance.thermalFair",
                                          "performance.thermalSerious", "performance.thermalCritical"};
            value = vuzavo::text(names[int(health->thermal)]);
        } else if (key == "performance.healthUpdates") {
            const auto& updates = model_.updates();
            switch (updates.kind) {
            case PerformanceUpdates::Kind::idle:
            case PerformanceUpdates::Kind::checking:
                value = vuzavo::text("performance.updatesChecking");
                break;
            case PerformanceUpdates::Kind::failed:
                value = vuzavo::text("performance.updatesFailed");
                break;
            case PerformanceUpdates::Kind::found:
                value = countText("performance.updatesCount", qint64(updates.list.size()));
                if (!updates.list.empty()) level = PerformanceLevel::attention;
                for (std::size_t u = 0; u < std::min<std::size_t>(2, updates.list.size()); ++u) {
                    const auto& update = updates.list[u];
                    detail += (detail.isEmpty() ? QString() : QStringLiteral(", ")) +
                              QString::fromStdString(update.title.value_or(update.label));
                }
                break;
            }
        }
        RGB tint = level == PerformanceLevel::good        ? Theme::mint
                   : level == PerformanceLevel::attention ? Theme::amber
                                                          : Theme::magenta;
        text(p, QRectF(card.left() + 18, card.top() + 14, card.width() - 36, 18), paint::upper(vuzavo::text(key)),
             paint::font(10.5, QFont::DemiBold), paint::white(0.5));
        p.setPen(Qt::NoPen);
        p.setBrush(paint::colour(tint));
        p.drawEllipse(QRectF(card.right() - 28, card.top() + 18, 9, 9));
        text(p, QRectF(card.left() + 18, card.top() + 36, card.width() - 36, 34), value,
             paint::font(22, QFont::Bold, paint::Design::rounded), paint::white(0.95));
        text(p, QRectF(card.left() + 18, card.top() + 72, card.width() - 36, 18), detail,
             paint::font(11, QFont::Normal), paint::white(0.5));
        if (share >= 0) {
            QRectF track(card.left() + 18, card.bottom() - 18, card.width() - 36, 5);
            p.setBrush(paint::white(0.1));
            p.drawPath(paint::capsule(track));
            p.setBrush(paint::colour(tint, 0.9));
            p.drawPath(paint::capsule(
                QRectF(track.left(), track.top(), track.width() * std::clamp(share, 0.0, 1.0), track.height())));
        }
    }
}

void PerformanceHealthGrid::mousePressEvent(QMouseEvent*) {}

} // namespace vuzavo
