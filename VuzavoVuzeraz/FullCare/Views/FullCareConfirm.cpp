#include "VuzavoVuzeraz/FullCare/Views/FullCareConfirm.h"

#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/SheetTotal.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

constexpr double padding = 14;

// Every safe item, one 34-point line each with a hairline under it.
class ItemLines : public QWidget {
public:
    explicit ItemLines(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    void setItems(std::vector<FullCareRunItem> items) {
        if (items == items_) return;
        items_ = std::move(items);
        setFixedHeight(int(items_.size()) * (FullCareConfirm::lineHeight + 1));
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int pitch = FullCareConfirm::lineHeight + 1;
        const QFont titleFont = paint::font(12.5, QFont::DemiBold);
        const QFont countFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        const QFont bytesFont = paint::font(12.5, QFont::Medium, paint::Design::monospaced);
        const int from = std::max(0, event->rect().top() / pitch);
        const int to = std::min(int(items_.size()) - 1, event->rect().bottom() / pitch);
        for (int i = from; i <= to; ++i) {
            const FullCareRunItem& item = items_[std::size_t(i)];
            const QRectF line(padding, i * pitch, width() - 2 * padding, FullCareConfirm::lineHeight);

            const double box = paint::symbolBox(12);
            const QRectF symbol(line.left() + (20 - box) / 2, line.center().y() - box / 2, box, box);
            drawSymbol(p, symbol, QString::fromStdString(item.symbol), paint::gradient(Theme::spectrumDiagonal(), symbol),
                       SymbolWeight::semibold);

            // Trailing first: bytes at least 84 points wide, then the count; neither shrinks.
            const QString bytes = ByteFormat::string(item.bytes);
            const double bytesWidth = std::max(84.0, paint::textWidth(bytes, bytesFont));
            QRectF bytesRect(line.right() - bytesWidth, line.top(), bytesWidth, line.height());
            p.setFont(bytesFont);
            p.setPen(paint::white(0.92));
            p.drawText(bytesRect, Qt::AlignRight | Qt::AlignVCenter, bytes);
            const QString count = countText(QStringLiteral("items.count"), qint64(item.count));
            const double countWidth = paint::textWidth(count, countFont) + 1;
            QRectF countRect(bytesRect.left() - 10 - countWidth, line.top(), countWidth, line.height());
            p.setFont(countFont);
            p.setPen(paint::white(0.45));
            p.drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, count);

            const double titleLeft = line.left() + 30;
            const double titleRoom = std::max(0.0, countRect.left() - 10 - 8 - titleLeft);
            auto title = paint::fit(QString::fromStdString(item.title), titleFont, titleRoom, 0.75);
            p.setFont(title.font);
            p.setPen(paint::white(0.92));
            p.drawText(QRectF(titleLeft, line.top(), titleRoom, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       title.text);
            p.fillRect(QRectF(0, line.bottom(), width(), 1), paint::white(0.06));
        }
    }

private:
    std::vector<FullCareRunItem> items_;
};

// The item box: list and total on a faint rounded ground.
class ItemBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::roundedRect(rect(), 14), paint::white(0.045));
        paint::strokeInside(p, rect(), 14, paint::white(0.09), 1);
    }
};

} // namespace

FullCareConfirm::FullCareConfirm(FullCareModel& model, QWidget* host)
    : ModuleSheet(host, width), model_(model), scroll_(new QScrollArea), lines_(new ItemLines), total_(new SheetTotal),
      warnings_(new QWidget), clean_(new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)) {
    addContent(new SheetHeader(QStringLiteral("sparkles"), QStringLiteral("confirm.title"),
                               QStringLiteral("confirm.message")),
               {});
    addSpacing(18);

    auto* box = new ItemBox;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll_->setWidget(lines_);
    boxLayout->addWidget(scroll_);
    boxLayout->addWidget(total_);
    addContent(box, {});

    auto* warnings = new QVBoxLayout(warnings_);
    warnings->setContentsMargins(0, 0, 0, 0);
    warnings->setSpacing(0);
    addContent(warnings_, {});

    addConfirmFooter(cancel_, clean_);
    setOnDismiss([this] { model_.cancelRun(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelRun(); });
    connect(clean_, &QAbstractButton::clicked, this, [this] { model_.confirmRun(); });
    connect(&model_, &FullCareModel::changed, this, &FullCareConfirm::refresh);
    connect(&model_, &FullCareModel::contributorChanged, this, &FullCareConfirm::refresh);
    refresh();
}

int FullCareConfirm::shownListHeight() const { return scroll_->height(); }

void FullCareConfirm::refresh() {
    auto items = model_.safeItems();
    scroll_->setFixedHeight(listHeight(items.size()));
    static_cast<ItemLines*>(lines_)->setItems(std::move(items));
    total_->setTotal(model_.safeBytes());

    auto warnings = model_.warnings();
    if (warnings != shownWarnings_) {
        for (WarningRow* row : warningRows_) {
            row->parentWidget()->hide();
            row->parentWidget()->deleteLater();
        }
        warningRows_.clear();
        for (const std::string& warning : warnings) {
            auto* holder = new QWidget(warnings_);
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 10, 0, 0);
            auto* row = new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), QString::fromStdString(warning));
            layout->addWidget(row);
            warnings_->layout()->addWidget(holder);
            warningRows_.push_back(row);
        }
        shownWarnings_ = std::move(warnings);
    }
    warnings_->setVisible(!warningRows_.empty());
    clean_->setTitleKey(warningRows_.empty() ? QStringLiteral("button.clean") : QStringLiteral("button.cleanAnyway"));
}

} // namespace vuzavo
