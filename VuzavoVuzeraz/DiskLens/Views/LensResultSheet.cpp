#include "VuzavoVuzeraz/DiskLens/Views/LensResultSheet.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QCollator>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

struct ReasonLook {
    const char* title;
    const char* symbol;
};

ReasonLook lookOf(LensKeptReason reason) {
    switch (reason) {
    case LensKeptReason::system:
        return {"lens.refusedSystem", "gearshape.fill"};
    case LensKeptReason::protectedLocation:
        return {"lens.refusedProtected", "lock.fill"};
    case LensKeptReason::photos:
        return {"lens.refusedPhotos", "photo.fill"};
    case LensKeptReason::outside:
        return {"lens.refusedOutside", "arrow.up.right.square.fill"};
    case LensKeptReason::missing:
        return {"result.missing", "questionmark"};
    case LensKeptReason::failed:
        return {"result.other", "exclamationmark.triangle.fill"};
    }
    return {"result.other", "exclamationmark.triangle.fill"};
}

// The kept items: a divider, the short path and the reason's badge per 32-point row.
class KeptRows : public QWidget {
public:
    explicit KeptRows(std::vector<LensKeptItem> items) : items_(std::move(items)) {
        setFixedHeight(static_cast<int>(33 * items_.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont pathFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const double top = 33.0 * static_cast<double>(i);
            p.fillRect(QRectF(0, top, width(), 1), paint::white(0.06));
            const auto look = lookOf(items_[i].reason);
            const QString title = text(QString::fromLatin1(look.title));
            const QString symbol = QString::fromLatin1(look.symbol);
            const double badge = Badge::widthFor(title, symbol);
            Badge::paint(p,
                         QRectF(width() - badge, top + 1 + (32 - Badge::fixedHeight) / 2.0, badge, Badge::fixedHeight),
                         title, paint::colour(Theme::magenta), symbol);
            const double room = std::max(0.0, width() - badge - 10);
            p.setFont(pathFont);
            p.setPen(paint::white(0.85));
            p.drawText(QRectF(0, top + 1, room, 32), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(pathFont).elidedText(PathFormat::shortPath(QString::fromStdString(items_[i].url)),
                                                          Qt::ElideMiddle, room));
        }
    }

private:
    std::vector<LensKeptItem> items_;
};

class KeptBox : public QWidget {
public:
    KeptBox(std::vector<LensKeptItem> items, double listHeight) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(13, 0, 13, 0);
        column->setSpacing(0);
        auto* head = new QWidget;
        head->setFixedHeight(30);
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(17, 0, 0, 0);
        row->addWidget(new Caption(QStringLiteral("result.title"), paint::colour(Theme::magenta, 0.9)));
        row->addStretch(1);
        count_ = countText(QStringLiteral("items.count"), static_cast<qint64>(items.size()));
        column->addWidget(head);
        column->addWidget(plainScrollArea(new KeptRows(std::move(items)), listHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::roundedRect(rect(), 14), paint::colour(Theme::magenta, 0.07));
        paint::strokeInside(p, rect(), 14, paint::colour(Theme::magenta, 0.45), 1);
        drawSymbol(p, QRectF(13, 10, 10, 10), QStringLiteral("hand.raised.fill"), paint::colour(Theme::magenta),
                   SymbolWeight::bold);
        const QFont font = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        p.setFont(font);
        p.setPen(paint::white(0.45));
        p.drawText(QRectF(13, 0, width() - 26, 30), Qt::AlignRight | Qt::AlignVCenter, count_);
    }

private:
    QString count_;
};

} // namespace

double LensResultSheet::listHeight(std::size_t count) { return std::min(33.0 * static_cast<double>(count), 165.0); }

std::vector<LensKeptItem> LensResultSheet::keptOrder(std::vector<LensKeptItem> items) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&](const LensKeptItem& a, const LensKeptItem& b) {
        return collator.compare(QString::fromStdString(a.url), QString::fromStdString(b.url)) < 0;
    });
    return items;
}

LensResultSheet::LensResultSheet(QWidget* host, DiskLensModel& model, LensResult result) : ModuleSheet(host, 520) {
    addContent(new FreedLine(QStringLiteral("summary.title"), ByteFormat::string(result.freed)), {});
    if (!result.kept.empty()) {
        addSpacing(12);
        listHeight_ = listHeight(result.kept.size());
        addContent(new KeptBox(keptOrder(std::move(result.kept)), listHeight_), {});
    }
    addDoneFooter([&model] { model.dismissResult(); });
}

} // namespace vuzavo
