#include "VuzavoVuzeraz/Clutter/Views/ClutterSheets.h"

#include "VuzavoVuzeraz/Clutter/Views/ClutterPaintBox.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRevealButton.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterTabLook.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QCollator>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

QString shortPath(const std::string& path) { return PathFormat::shortPath(QString::fromStdString(path)); }

std::int64_t sizeOf(const std::vector<daziru::clutter::RemovalItem>& items) {
    std::int64_t sum = 0;
    for (const auto& item : items) sum += item.allocatedSize;
    return sum;
}

// The plan: per section a 38-point header, its 24-point item rows and a 1-point separator.
class PlanRows : public QWidget {
public:
    explicit PlanRows(std::vector<ClutterPlanSection> sections) : sections_(std::move(sections)) {
        double height = 0;
        for (const auto& section : sections_) height += 39 + 24.0 * static_cast<double>(section.items.size());
        setFixedHeight(static_cast<int>(height));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont titleFont = paint::font(13, QFont::DemiBold);
        const QFont countFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        const QFont sectionBytesFont = paint::font(12.5, QFont::Medium, paint::Design::monospaced);
        const QFont itemFont = paint::font(10, QFont::Normal, paint::Design::monospaced);
        double y = 0;
        for (const auto& section : sections_) {
            const ClutterTabLook look = ClutterTabLook::of(section.tab);
            const QRectF header(0, y, width(), 38);
            p.fillRect(header, paint::white(0.035));
            double x = 14;
            const QRectF symbol(x + 4, header.center().y() - 7, 14, 14);
            drawSymbol(p, symbol, look.symbol, paint::gradient(Theme::spectrumDiagonal(), symbol),
                       SymbolWeight::semibold);
            x += 22 + 10;
            const QString bytes = ByteFormat::string(sizeOf(section.items));
            const double bytesWidth = paint::textWidth(bytes, sectionBytesFont) + 2;
            p.setFont(sectionBytesFont);
            p.setPen(paint::white(0.92));
            p.drawText(QRectF(width() - 14 - bytesWidth, y, bytesWidth, 38), Qt::AlignRight | Qt::AlignVCenter, bytes);
            const QString title = text(look.titleKey);
            p.setFont(titleFont);
            p.setPen(paint::white(0.95));
            p.drawText(QRectF(x, y, 300, 38), Qt::AlignLeft | Qt::AlignVCenter, title);
            x += paint::textWidth(title, titleFont) + 10;
            p.setFont(countFont);
            p.setPen(paint::white(0.45));
            p.drawText(QRectF(x, y, 200, 38), Qt::AlignLeft | Qt::AlignVCenter,
                       countText(QStringLiteral("items.count"), static_cast<qint64>(section.items.size())));
            y += 38;
            p.setFont(itemFont);
            for (const auto& item : section.items) {
                const QString size = ByteFormat::string(item.allocatedSize);
                const double sizeWidth = paint::textWidth(size, itemFont) + 2;
                p.setPen(paint::white(0.5));
                p.drawText(QRectF(width() - 14 - sizeWidth, y, sizeWidth, 24), Qt::AlignRight | Qt::AlignVCenter, size);
                const double room = std::max(0.0, width() - 14 - sizeWidth - 6 - 46);
                p.setPen(paint::white(0.72));
                p.drawText(QRectF(46, y, room, 24), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(itemFont).elidedText(shortPath(item.path), Qt::ElideMiddle, room));
                y += 24;
            }
            p.fillRect(QRectF(0, y, width(), 1), paint::white(0.08));
            y += 1;
        }
    }

private:
    std::vector<ClutterPlanSection> sections_;
};

// The rounded card around the plan and the totals row.
class PlanCard : public QWidget {
public:
    PlanCard(std::vector<ClutterPlanSection> sections, double listHeight) {
        std::int64_t total = 0;
        qint64 count = 0;
        for (const auto& section : sections) {
            total += sizeOf(section.items);
            count += static_cast<qint64>(section.items.size());
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(plainScrollArea(new PlanRows(std::move(sections)), listHeight));
        auto* totals = new QWidget;
        totals->setFixedHeight(46);
        auto* row = new QHBoxLayout(totals);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(10);
        row->addWidget(new Caption(QStringLiteral("confirm.total"), paint::colour(Theme::cyan, 0.9)));
        const QString items = countText(QStringLiteral("items.count"), count);
        row->addWidget(new ClutterPaintBox(QSize(int(paint::textWidth(items, countFont())) + 4, 46),
                                           [items](QPainter& p, const QRectF& r) {
                                               p.setFont(countFont());
                                               p.setPen(paint::white(0.45));
                                               p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, items);
                                           }));
        row->addStretch(1);
        const QString bytes = ByteFormat::string(total);
        const QFont totalFont = paint::font(20, QFont::Light, paint::Design::rounded);
        row->addWidget(new ClutterPaintBox(
            QSize(int(paint::textWidth(bytes, totalFont)) + 20, 46), [bytes, totalFont](QPainter& p, const QRectF& r) {
                paint::withShadow(p, r, paint::colour(Theme::cyan, 0.7), 8, QPointF(), [&](QPainter& q) {
                    q.setFont(totalFont);
                    q.setPen(Qt::white);
                    q.drawText(r, Qt::AlignRight | Qt::AlignVCenter, bytes);
                });
            }));
        column->addWidget(totals);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::roundedRect(rect(), 14), paint::white(0.045));
        paint::strokeInside(p, rect(), 14, paint::white(0.09), 1);
    }

private:
    static QFont countFont() { return paint::font(10.5, QFont::Normal, paint::Design::monospaced); }
};

// The rows of a result section: a hairline, the short path, the reason and the reveal button.
class ResultRows : public QWidget {
public:
    ResultRows(std::vector<ClutterResultSheet::Row> rows, QColor tint,
               const std::function<void(const QString&)>* reveal)
        : rows_(std::move(rows)), tint_(tint), reveal_(reveal) {
        setFixedHeight(static_cast<int>(31 * rows_.size()));
        setMouseTracking(true);
    }

protected:
    QRectF revealRect(std::size_t index) const {
        const double top = 31.0 * static_cast<double>(index) + 1;
        return {width() - ClutterRevealButton::side, top + (30 - ClutterRevealButton::side) / 2,
                ClutterRevealButton::side, ClutterRevealButton::side};
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont pathFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        const QFont reasonFont = paint::font(10.5, QFont::Medium);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const double top = 31.0 * static_cast<double>(i);
            p.fillRect(QRectF(0, top, width(), 1), paint::white(0.06));
            const QRectF reveal = revealRect(i);
            ClutterRevealButton::paint(p, reveal, reveal.contains(hover_));
            const double reasonWidth = paint::textWidth(rows_[i].reason, reasonFont) + 2;
            QColor tint = tint_;
            tint.setAlphaF(0.95f);
            p.setFont(reasonFont);
            p.setPen(tint);
            p.drawText(QRectF(reveal.left() - 8 - reasonWidth, top + 1, reasonWidth, 30),
                       Qt::AlignRight | Qt::AlignVCenter, rows_[i].reason);
            const double room = std::max(0.0, reveal.left() - 16 - reasonWidth - 6);
            p.setFont(pathFont);
            p.setPen(paint::white(0.85));
            p.drawText(QRectF(0, top + 1, room, 30), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(pathFont).elidedText(shortPath(rows_[i].url), Qt::ElideMiddle, room));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        hover_ = event->position();
        update();
    }
    void leaveEvent(QEvent*) override {
        hover_ = QPointF(-1e6, -1e6);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (revealRect(i).contains(event->position()))
                ClutterRevealButton::press(QString::fromStdString(rows_[i].url), *reveal_);
        }
    }

private:
    std::vector<ClutterResultSheet::Row> rows_;
    QColor tint_;
    const std::function<void(const QString&)>* reveal_;
    QPointF hover_{-1e6, -1e6};
};

class ResultSection : public QWidget {
public:
    ResultSection(const QString& titleKey, const QString& symbol, RGB tint, std::vector<ClutterResultSheet::Row> rows,
                  const std::function<void(const QString&)>* reveal)
        : symbol_(symbol), tint_(tint) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(13, 0, 13, 0);
        column->setSpacing(0);
        auto* head = new QWidget;
        head->setFixedHeight(30);
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(17, 0, 0, 0);
        row->addWidget(new Caption(titleKey, paint::colour(tint, 0.95)));
        row->addStretch(1);
        column->addWidget(head);
        const double height = ClutterResultSheet::listHeight(rows.size());
        column->addWidget(plainScrollArea(new ResultRows(std::move(rows), paint::colour(tint), reveal), height));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::roundedRect(rect(), 14), paint::colour(tint_, 0.07));
        paint::strokeInside(p, rect(), 14, paint::colour(tint_, 0.45), 1);
        drawSymbol(p, QRectF(13, 10, 10, 10), symbol_, paint::colour(tint_), SymbolWeight::bold);
    }

private:
    QString symbol_;
    RGB tint_;
};

} // namespace

// MARK: Confirmation

double ClutterConfirmSheet::listHeight(std::size_t items, std::size_t sections) {
    return std::min(24.0 * static_cast<double>(items) + 39.0 * static_cast<double>(sections), 290.0);
}

ClutterConfirmSheet::ClutterConfirmSheet(QWidget* host, ClutterModel& model, std::vector<ClutterPlanSection> sections)
    : ModuleSheet(host, sheetWidth),
      trash_(new GlowButton(QStringLiteral("clutter.moveToTrash"), QStringLiteral("tornado"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)) {
    addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("clutter.confirmTitle"),
                               QStringLiteral("confirm.message")),
               {});
    addSpacing(18);
    std::size_t items = 0;
    for (const auto& section : sections) items += section.items.size();
    listHeight_ = listHeight(items, sections.size());
    addContent(new PlanCard(std::move(sections), listHeight_), {});
    addSpacing(20);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(cancel_);
    layout->addWidget(trash_, 1);
    addContent(row, {});
    addSpacing(14);
    addContent(new TrashNotice, {});
    setDefaultButton(trash_);
    setCancelButton(cancel_);
    setOnDismiss([&model] { model.cancel(); });
    connect(cancel_, &QAbstractButton::clicked, this, [&model] { model.cancel(); });
    connect(trash_, &QAbstractButton::clicked, this, [&model] { model.confirm(); });
}

// MARK: Run stage

ClutterRunStage::ClutterRunStage(QWidget* host, ClutterRunState run) : QWidget(host), run_(std::move(run)) {
    setAttribute(Qt::WA_NoMousePropagation);
    figure_ = new ClutterPaintBox(QSize(220, 44), [this](QPainter& p, const QRectF& r) {
        const QFont font = paint::font(30, QFont::Light, paint::Design::rounded);
        paint::withShadow(p, r, paint::colour(Theme::cyan, 0.8), 12, QPointF(), [&](QPainter& q) {
            q.setFont(font);
            q.setPen(Qt::white);
            q.drawText(r, Qt::AlignCenter, counterText());
        });
    });
    swirl_ = new MiniDaziru(ScanPhase::cleaning, 360, figure_, this);
    setAccessibleName(text(QStringLiteral("button.cleaning")));
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
}

QString ClutterRunStage::counter(const ClutterRunState& run) {
    const std::int64_t k = std::min(run.done + 1, run.total);
    return QString::number(k) + QStringLiteral(" / ") + QString::number(run.total);
}

void ClutterRunStage::setRun(ClutterRunState run) {
    run_ = std::move(run);
    figure_->update();
    update();
}

bool ClutterRunStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void ClutterRunStage::resizeEvent(QResizeEvent*) {
    const double block = 360 + 14 + 16 + 14 + 20;
    swirl_->setGeometry(int((width() - 360) / 2), int((height() - block) / 2), 360, 360);
}

void ClutterRunStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.72f));
    const double top = swirl_->geometry().bottom() + 1 + 14;
    p.setFont(paint::font(10, QFont::Bold));
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(0, top, width(), 16), Qt::AlignCenter, paint::upper(text(QStringLiteral("button.cleaning"))));
    const QFont currentFont = paint::font(13, QFont::Medium);
    const double room = std::min(420.0, double(width()) - 40);
    p.setFont(currentFont);
    p.setPen(paint::white(0.8));
    const QString current = run_.current.empty() ? QStringLiteral(" ") : QString::fromStdString(run_.current);
    p.drawText(QRectF((width() - room) / 2, top + 16 + 14, room, 20), Qt::AlignCenter,
               QFontMetricsF(currentFont).elidedText(current, Qt::ElideMiddle, room));
}

// MARK: Result

std::vector<ClutterResultSheet::Row> ClutterResultSheet::sorted(std::vector<Row> rows) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return collator.compare(QString::fromStdString(a.url), QString::fromStdString(b.url)) < 0;
    });
    return rows;
}

double ClutterResultSheet::listHeight(std::size_t rows) { return std::min(31.0 * static_cast<double>(rows), 124.0); }

QString ClutterResultSheet::refusalKey(daziru::clutter::RemovalRefusal refusal) {
    using daziru::clutter::RemovalRefusal;
    switch (refusal) {
    case RemovalRefusal::outsideScannedRoot:
        return QStringLiteral("clutter.refusedOutside");
    case RemovalRefusal::systemPath:
        return QStringLiteral("clutter.refusedSystem");
    case RemovalRefusal::protectedLocation:
        return QStringLiteral("clutter.refusedProtected");
    case RemovalRefusal::photosLibrary:
        return QStringLiteral("clutter.refusedPhotos");
    }
    return QStringLiteral("clutter.refusedOutside");
}

ClutterResultSheet::ClutterResultSheet(QWidget* host, ClutterModel& model, ClutterResult result)
    : ModuleSheet(host, sheetWidth) {
    for (const auto& kept : result.refused) refused_.push_back({kept.url, text(refusalKey(kept.refusal))});
    for (const auto& url : result.failed) failed_.push_back({url, text(QStringLiteral("result.other"))});
    refused_ = sorted(std::move(refused_));
    failed_ = sorted(std::move(failed_));

    addContent(new FreedLine(QStringLiteral("summary.title"), ByteFormat::string(result.freed)), {});
    addSpacing(12);
    const QString trashed = countText(QStringLiteral("clutter.trashed"), result.trashed);
    addContent(new ClutterPaintBox(QSize(0, 20),
                                   [trashed](QPainter& p, const QRectF& r) {
                                       drawSymbol(p, QRectF(r.left() + 4, r.center().y() - 6, 12, 12),
                                                  QStringLiteral("trash.fill"), paint::white(0.7),
                                                  SymbolWeight::semibold);
                                       p.setFont(paint::font(12, QFont::Medium));
                                       p.setPen(paint::white(0.7));
                                       p.drawText(r.adjusted(24, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, trashed);
                                   }),
               {});
    if (!refused_.empty()) {
        addSpacing(12);
        addContent(new ResultSection(QStringLiteral("clutter.refused"), QStringLiteral("shield.lefthalf.filled"),
                                     Theme::amber, refused_, &reveal_),
                   {});
    }
    if (!failed_.empty()) {
        addSpacing(12);
        addContent(new ResultSection(QStringLiteral("result.title"), QStringLiteral("exclamationmark.triangle.fill"),
                                     Theme::magenta, failed_, &reveal_),
                   {});
    }
    done_ = addDoneFooter([&model] { model.dismissResult(); });
}

} // namespace vuzavo
