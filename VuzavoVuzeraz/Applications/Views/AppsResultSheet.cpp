#include "VuzavoVuzeraz/Applications/Views/AppsResultSheet.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QCollator>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double rowPitch = 31; // a divider and a 30-point row
constexpr double maxListHeight = 150;
constexpr double revealSide = 22;
QFont pathFont() { return paint::font(10.5, QFont::Normal, paint::Design::monospaced); }

// The kept paths, each a divider over a row with the path and a reveal button.
class KeptRows : public QWidget {
public:
    KeptRows(std::vector<std::string> urls, const std::function<void(const std::string&)>* reveal)
        : urls_(std::move(urls)), reveal_(reveal) {
        setFixedHeight(int(rowPitch * double(urls_.size())));
        setMouseTracking(true);
    }

    QRectF revealRect(std::size_t index) const {
        const double top = rowPitch * double(index) + 1;
        return {width() - revealSide, top + (30 - revealSide) / 2, revealSide, revealSide};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < urls_.size(); ++i) {
            const double top = rowPitch * double(i);
            p.fillRect(QRectF(0, top, width(), 1), paint::white(0.06));
            const QRectF reveal = revealRect(i);
            QPainterPath circle;
            circle.addEllipse(reveal);
            p.fillPath(circle, paint::white(reveal.contains(hover_) ? 0.14 : 0.08));
            const double box = paint::symbolBox(9.5);
            drawSymbol(p, QRectF(reveal.center().x() - box / 2, reveal.center().y() - box / 2, box, box),
                       QStringLiteral("magnifyingglass"), paint::white(0.7), SymbolWeight::bold);
            const double room = std::max(0.0, reveal.left() - 6);
            p.setFont(pathFont());
            p.setPen(paint::white(0.85));
            p.drawText(QRectF(0, top + 1, room, 30), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetricsF(pathFont())
                           .elidedText(PathFormat::shortPath(QString::fromStdString(urls_[i])), Qt::ElideMiddle, room));
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        for (std::size_t i = 0; i < urls_.size(); ++i) {
            if (revealRect(i).contains(event->position()) && reveal_ && *reveal_) (*reveal_)(urls_[i]);
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        hover_ = event->position();
        update();
    }
    void leaveEvent(QEvent*) override {
        hover_ = QPointF(-1, -1);
        update();
    }

private:
    std::vector<std::string> urls_;
    const std::function<void(const std::string&)>* reveal_;
    QPointF hover_{-1, -1};
};

// A magenta-tinted card with a caption over its kept paths.
class KeptCard : public QWidget {
public:
    KeptCard(const QString& titleKey, const QString& symbol, std::vector<std::string> urls,
             const std::function<void(const std::string&)>* reveal)
        : symbol_(symbol) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(13, 0, 13, 0);
        layout->setSpacing(0);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(17, 0, 0, 0); // room for the symbol drawn by the card
        header->addWidget(new Caption(titleKey, paint::colour(Theme::magenta, 0.9)));
        header->addStretch(1);
        auto* head = new QWidget;
        head->setFixedHeight(30);
        head->setLayout(header);
        layout->addWidget(head);
        const double height = std::min(rowPitch * double(urls.size()), maxListHeight);
        layout->addWidget(plainScrollArea(new KeptRows(AppsResultSheet::keptOrder(std::move(urls)), reveal), height));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.fillPath(paint::roundedRect(r, 14), paint::colour(Theme::magenta, 0.07));
        paint::strokeInside(p, r, 14, paint::colour(Theme::magenta, 0.45), 1);
        const double box = paint::symbolBox(10);
        drawSymbol(p, QRectF(13, 15 - box / 2, box, box), symbol_, paint::colour(Theme::magenta), SymbolWeight::bold);
    }

private:
    QString symbol_;
};

} // namespace

std::vector<std::string> AppsResultSheet::keptOrder(std::vector<std::string> urls) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(urls.begin(), urls.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(PathFormat::shortPath(QString::fromStdString(a)),
                                PathFormat::shortPath(QString::fromStdString(b))) < 0;
    });
    return urls;
}

AppsResultSheet::AppsResultSheet(QWidget* host, AppsModel& model, AppsResult result)
    : ModuleSheet(host, sheetWidth), model_(model), result_(std::move(result)),
      reveal_([](const std::string& path) { Reveal::show(QString::fromStdString(path)); }) {
    addContent(new FreedLine(QStringLiteral("summary.title"), ByteFormat::string(result_.freed)), {});
    if (!result_.refused.empty()) {
        QStringList titles;
        for (const auto& title : result_.refused) titles << QString::fromStdString(title);
        addSpacing(12);
        refused_ = new WarningRow(QStringLiteral("power"),
                                  text(QStringLiteral("apps.refused"), {QLocale().createSeparatedList(titles)}));
        addContent(refused_, {});
    }
    if (!result_.needsAdmin.empty()) {
        addSpacing(12);
        admin_ =
            new KeptCard(QStringLiteral("apps.resultAdmin"), QStringLiteral("lock.fill"), result_.needsAdmin, &reveal_);
        addContent(admin_, {});
    }
    if (!result_.failed.empty()) {
        addSpacing(12);
        failed_ = new KeptCard(QStringLiteral("result.title"), QStringLiteral("exclamationmark.triangle.fill"),
                               result_.failed, &reveal_);
        addContent(failed_, {});
    }
    done_ = addDoneFooter([this] { model_.dismissResult(); });
}

void AppsResultSheet::setRevealer(std::function<void(const std::string& path)> reveal) { reveal_ = std::move(reveal); }

} // namespace vuzavo
