#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"

#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double entryHeight = 38;
constexpr double pathHeight = 24;
constexpr double dividerHeight = 1;
constexpr double boxRadius = 14;

QFont titleFont() { return paint::font(13, QFont::DemiBold); }
QFont entrySizeFont() { return paint::font(12.5, QFont::Medium, paint::Design::monospaced); }
QFont pathFont() { return paint::font(10, QFont::Normal, paint::Design::monospaced); }

// Every entry's block: its row, its path rows and a divider, drawn whole (plans are short).
class PlanRows : public QWidget {
public:
    explicit PlanRows(const std::vector<AppsPlanEntry>& entries) : entries_(entries) {
        double h = 0;
        for (const auto& entry : entries_)
            h += entryHeight + dividerHeight + pathHeight * AppsConfirmSheet::pathRows(entry);
        setFixedHeight(int(std::ceil(h)));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        double y = 0;
        const QRectF dirty = event->rect();
        for (const auto& entry : entries_) {
            const double block = entryHeight + dividerHeight + pathHeight * AppsConfirmSheet::pathRows(entry);
            if (y > dirty.bottom()) break;
            if (y + block < dirty.top()) {
                y += block;
                continue;
            }
            paintEntry(p, entry, QRectF(0, y, w, entryHeight));
            y += entryHeight;
            const auto& plan = entry.plan;
            if (plan.removesAppBundle()) {
                paintPath(p, QRectF(0, y, w, pathHeight), QStringLiteral("app.fill"), plan.app->url,
                          plan.app->sizeOnDisk.value_or(0), false);
                y += pathHeight;
            }
            for (const auto& leftover : plan.leftovers) {
                paintPath(p, QRectF(0, y, w, pathHeight),
                          QString::fromUtf8(leftoverGroupSymbol(leftoverGroup(leftover.kind)).data()), leftover.url,
                          leftover.sizeOnDisk, leftover.requiresAdmin);
                y += pathHeight;
            }
            p.fillRect(QRectF(0, y, w, dividerHeight), paint::white(0.08));
            y += dividerHeight;
        }
    }

private:
    void paintEntry(QPainter& p, const AppsPlanEntry& entry, const QRectF& r) {
        p.fillRect(r, paint::white(0.035));
        double x = r.left() + 14;
        const QRectF icon(x, r.center().y() - 12, 24, 24);
        if (entry.icon) {
            AppIcon::paint(p, icon, entry.icon);
        } else {
            const double box = paint::symbolBox(15);
            const QRectF symbol(x + (24 - box) / 2, r.center().y() - box / 2, box, box);
            drawSymbol(p, symbol, AppsConfirmSheet::entrySymbol(entry),
                       paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::semibold);
        }
        x += 24 + 10;
        const QString size = ByteFormat::string(entry.plan.totalSize());
        const double sizeWidth = paint::textWidth(size, entrySizeFont());
        const double right = r.right() - 14;
        p.setFont(entrySizeFont());
        p.setPen(paint::white(0.92));
        p.drawText(QRectF(right - sizeWidth, r.top(), sizeWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignRight,
                   size);
        const double room = std::max(0.0, right - sizeWidth - 8 - x);
        p.setFont(titleFont());
        p.setPen(paint::white(0.95));
        p.drawText(QRectF(x, r.top(), room, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(titleFont()).elidedText(QString::fromStdString(entry.title), Qt::ElideRight, room));
    }

    void paintPath(QPainter& p, const QRectF& r, const QString& symbol, const std::string& url, std::int64_t bytes,
                   bool locked) {
        double x = r.left() + 30;
        const double right = r.right() - 14;
        const double box = paint::symbolBox(9.5);
        const QRectF mark(x + (16 - box) / 2, r.center().y() - box / 2, box, box);
        drawSymbol(p, mark, symbol, paint::gradient(Theme::spectrumDiagonal(), mark), SymbolWeight::semibold);
        x += 16 + 8;
        const QString size = ByteFormat::string(bytes);
        const double sizeWidth = paint::textWidth(size, pathFont());
        p.setFont(pathFont());
        p.setPen(paint::white(0.5));
        p.drawText(QRectF(right - sizeWidth, r.top(), sizeWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignRight,
                   size);
        double end = right - sizeWidth - 8;
        if (locked) {
            const double lock = paint::symbolBox(8.5);
            drawSymbol(p, QRectF(end - lock, r.center().y() - lock / 2, lock, lock), QStringLiteral("lock.fill"),
                       paint::colour(Theme::magenta), SymbolWeight::bold);
            end -= lock + 8;
        }
        const double room = std::max(0.0, end - x);
        p.setPen(paint::white(locked ? 0.45 : 0.72));
        p.drawText(QRectF(x, r.top(), room, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(pathFont())
                       .elidedText(PathFormat::shortPath(QString::fromStdString(url)), Qt::ElideMiddle, room));
    }

    const std::vector<AppsPlanEntry>& entries_;
};

// The rounded box behind the list and the total.
class PlanBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.fillPath(paint::roundedRect(r, boxRadius), paint::white(0.045));
        paint::strokeInside(p, r, boxRadius, paint::white(0.09), 1);
    }
};

QString operationTitle(AppsOperation operation) {
    switch (operation) {
    case AppsOperation::uninstall:
        return QStringLiteral("apps.confirmUninstall");
    case AppsOperation::reset:
        return QStringLiteral("apps.confirmReset");
    case AppsOperation::orphans:
        return QStringLiteral("apps.confirmOrphans");
    }
    return {};
}

QString operationButton(AppsOperation operation) {
    switch (operation) {
    case AppsOperation::uninstall:
        return QStringLiteral("apps.uninstall");
    case AppsOperation::reset:
        return QStringLiteral("apps.reset");
    case AppsOperation::orphans:
        return QStringLiteral("apps.removeSelected");
    }
    return {};
}

} // namespace

QString AppsConfirmSheet::entrySymbol(const AppsPlanEntry& entry) {
    return entry.icon ? QString() : QStringLiteral("app.dashed");
}

int AppsConfirmSheet::pathRows(const AppsPlanEntry& entry) {
    return int(entry.plan.leftovers.size()) + (entry.plan.removesAppBundle() ? 1 : 0);
}

double AppsConfirmSheet::planHeight(const std::vector<AppsPlanEntry>& entries) {
    double h = 0;
    for (const auto& entry : entries) h += entryHeight + dividerHeight + pathHeight * pathRows(entry);
    return std::min(maxPlanHeight, h);
}

std::int64_t AppsConfirmSheet::total(const std::vector<AppsPlanEntry>& entries) {
    std::int64_t sum = 0;
    for (const auto& entry : entries) sum += entry.plan.totalSize();
    return sum;
}

QStringList AppsConfirmSheet::runningTitles(const std::vector<AppsPlanEntry>& entries) {
    QStringList titles;
    for (const auto& entry : entries) {
        if (entry.isRunning) titles << QString::fromStdString(entry.title);
    }
    return titles;
}

bool AppsConfirmSheet::needsAdmin(const std::vector<AppsPlanEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const AppsPlanEntry& entry) {
        return std::any_of(entry.plan.leftovers.begin(), entry.plan.leftovers.end(),
                           [](const auto& leftover) { return leftover.requiresAdmin; });
    });
}

AppsConfirmSheet::AppsConfirmSheet(QWidget* host, AppsModel& model, std::vector<AppsPlanEntry> entries)
    : ModuleSheet(host, sheetWidth), model_(model), entries_(std::move(entries)),
      confirm_(new GlowButton(operationButton(model.pendingOperation().value_or(AppsOperation::uninstall)),
                              QStringLiteral("tornado"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)) {
    const AppsOperation operation = model_.pendingOperation().value_or(AppsOperation::uninstall);
    addContent(new SheetHeader(QStringLiteral("tornado"), operationTitle(operation), QStringLiteral("confirm.message")),
               {});
    addSpacing(18);

    auto* box = new PlanBox;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    boxLayout->addWidget(plainScrollArea(new PlanRows(entries_), planHeight(entries_)));
    auto* totalRow = new QWidget;
    totalRow->setFixedHeight(46);
    auto* totalLayout = new QHBoxLayout(totalRow);
    totalLayout->setContentsMargins(14, 0, 14, 0);
    totalLayout->addWidget(new Caption(QStringLiteral("confirm.total"), paint::colour(Theme::cyan, 0.9)));
    totalLayout->addStretch(1);
    auto* totalText = new ValueLabel(paint::font(20, QFont::Light, paint::Design::rounded), Qt::white);
    totalText->setGlow(paint::colour(Theme::cyan, 0.7), 8);
    totalText->setAlignment(Qt::AlignRight);
    totalText->setText(ByteFormat::string(total(entries_)));
    totalLayout->addWidget(totalText);
    boxLayout->addWidget(totalRow);
    addContent(box, {});

    const QStringList running = runningTitles(entries_);
    if (!running.isEmpty()) {
        addSpacing(12);
        running_ = new WarningRow(QStringLiteral("power"),
                                  text(QStringLiteral("apps.quitFirst"), {QLocale().createSeparatedList(running)}));
        addContent(running_, {});
    }
    if (needsAdmin(entries_)) {
        addSpacing(running_ ? 8 : 12);
        admin_ = new WarningRow(QStringLiteral("lock.fill"), text(QStringLiteral("apps.adminNote")));
        addContent(admin_, {});
    }

    addSpacing(20);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    buttonRow->addWidget(cancel_, 1);
    buttonRow->addWidget(confirm_, 1);
    addContent(buttons, {});
    addSpacing(14);
    addContent(new TrashNotice, {});

    setDefaultButton(confirm_);
    setCancelButton(cancel_);
    setOnDismiss([this] { model_.cancel(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancel(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] { model_.confirm(); });
}

} // namespace vuzavo
