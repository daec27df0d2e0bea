#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/RemovalMix.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr int rowPitch = ConfirmPanel::rowHeight + 1;
constexpr double inset = 14;
constexpr int totalHeight = 46;
constexpr double boxRadius = 14;

QString categoryTitle(const std::string& id) {
    return vuzavo::text(QStringLiteral("category.") + QString::fromStdString(id));
}

QFont rowTitleFont() { return paint::font(12.5, QFont::DemiBold); }
QFont rowCountFont() { return paint::font(10.5, QFont::Normal, paint::Design::monospaced); }
QFont rowSizeFont() { return paint::font(12.5, QFont::Medium, paint::Design::monospaced); }

QFont totalLabelFont() {
    QFont f = paint::font(10.5, QFont::DemiBold, paint::Design::monospaced);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    return f;
}

QFont totalFont() { return paint::font(20, QFont::Light, paint::Design::rounded); }

// The selected categories, one painted row each with its line below.
class ConfirmRows : public QWidget {
public:
    explicit ConfirmRows(QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setRows(std::vector<ConfirmPanel::Row> rows) {
        rows_ = std::move(rows);
        setFixedHeight(int(rows_.size()) * rowPitch);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double left = inset;
        const double right = width() - inset;
        const int first = std::max(0, event->rect().top() / rowPitch);
        const int last = std::min(int(rows_.size()) - 1, event->rect().bottom() / rowPitch);
        for (int i = first; i <= last; ++i) {
            const ConfirmPanel::Row& row = rows_[std::size_t(i)];
            const double top = i * rowPitch;
            const double middle = top + ConfirmPanel::rowHeight / 2.0;

            // Size, at least 84 points wide so the sizes line up on their trailing edge.
            const QString size = ByteFormat::string(row.selectedBytes);
            const double sizeWidth = std::max(84.0, paint::textWidth(size, rowSizeFont()));
            p.setFont(rowSizeFont());
            p.setPen(paint::white(0.92));
            p.drawText(QRectF(right - sizeWidth, top, sizeWidth, ConfirmPanel::rowHeight),
                       Qt::AlignRight | Qt::AlignVCenter, size);
            const QString count = vuzavo::countText(QStringLiteral("items.count"), qint64(row.selectedCount));
            const double countWidth = paint::textWidth(count, rowCountFont());
            const double countRight = right - sizeWidth - 10;
            p.setFont(rowCountFont());
            p.setPen(paint::white(0.45));
            p.drawText(QRectF(countRight - countWidth - 1, top, countWidth + 1, ConfirmPanel::rowHeight),
                       Qt::AlignRight | Qt::AlignVCenter, count);

            const double symbolBox = paint::symbolBox(12);
            const QRectF symbol(left + (20 - symbolBox) / 2, middle - symbolBox / 2, symbolBox, symbolBox);
            drawSymbol(p, symbol, QString::fromStdString(row.symbol),
                       paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::semibold);
            const double titleLeft = left + 20 + 10;
            const double flameBox = paint::symbolBox(9.5);
            const double titleEnd = countRight - countWidth - 8 - 10 - (row.permanent ? flameBox + 10 : 0);
            const paint::FittedText title =
                paint::fit(categoryTitle(row.id), rowTitleFont(), std::max(0.0, titleEnd - titleLeft), 0.75);
            p.setFont(title.font);
            p.setPen(paint::white(0.92));
            p.drawText(QRectF(titleLeft, top, title.width + 1, ConfirmPanel::rowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, title.text);
            if (row.permanent) {
                drawSymbol(p, QRectF(titleLeft + title.width + 10, middle - flameBox / 2, flameBox, flameBox),
                           QStringLiteral("flame.fill"), paint::colour(Theme::magenta), SymbolWeight::bold);
            }
            p.fillRect(QRectF(0, top + ConfirmPanel::rowHeight, width(), 1), paint::white(0.06));
        }
    }

private:
    std::vector<ConfirmPanel::Row> rows_;
};

// The total under the list.
class ConfirmTotal : public QWidget {
public:
    explicit ConfirmTotal(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedHeight(totalHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setTotal(std::int64_t total) {
        total_ = total;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(inset, 0, -inset, 0);
        p.setFont(totalLabelFont());
        p.setPen(paint::colour(Theme::cyan, 0.9));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, paint::upper(vuzavo::text(QStringLiteral("confirm.total"))));
        const QString total = ByteFormat::string(total_);
        const double w = paint::textWidth(total, totalFont()) + 2;
        const QRectF value(r.right() - w, r.top(), w, r.height());
        paint::withShadow(p, value.adjusted(-4, 0, 4, 0), paint::colour(Theme::cyan, 0.7), 8, {}, [&](QPainter& q) {
            q.setFont(totalFont());
            q.setPen(Qt::white);
            q.drawText(value, Qt::AlignRight | Qt::AlignVCenter, total);
        });
    }

private:
    std::int64_t total_ = 0;
};

// The rounded box around the list and the total.
class ConfirmBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::roundedRect(rect(), boxRadius), paint::white(0.045));
        paint::strokeInside(p, rect(), boxRadius, paint::white(0.09), 1);
    }
};

// A warning row with the space above it.
QWidget* spaced(WarningRow* row, QWidget*& holder) {
    holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(row);
    return holder;
}

} // namespace

ConfirmPanel::ConfirmPanel(QWidget* host)
    : ModuleSheet(host, cardWidth), header_(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("confirm.title"),
                                                            QStringLiteral("confirm.message"))),
      notice_(new TrashNotice), permanent_(new WarningRow(QStringLiteral("flame.fill"), {})),
      running_(new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), {})),
      clean_(new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)) {
    addContent(header_, {});
    addSpacing(18);

    auto* box = new ConfirmBox;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    rows_ = new ConfirmRows;
    scroll_->setWidget(rows_);
    boxLayout->addWidget(scroll_);
    total_ = new ConfirmTotal;
    boxLayout->addWidget(total_);
    addContent(box, {});

    warnings_ = new QWidget;
    auto* warnings = new QVBoxLayout(warnings_);
    warnings->setContentsMargins(0, 0, 0, 0);
    warnings->setSpacing(0);
    QWidget* holder = nullptr;
    warnings->addWidget(spaced(permanent_, holder));
    warnings->addWidget(spaced(running_, holder));
    addContent(warnings_, {});

    addSpacing(20);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    buttonRow->addWidget(cancel_, 1);
    buttonRow->addWidget(clean_, 1);
    addContent(buttons, {});
    addSpacing(14);
    addContent(notice_, {});

    setDefaultButton(clean_);
    setCancelButton(cancel_);
    setOnDismiss([this] { emit cancelRequested(); });
    connect(cancel_, &QAbstractButton::clicked, this, &ConfirmPanel::cancelRequested);
    connect(clean_, &QAbstractButton::clicked, this, &ConfirmPanel::confirmRequested);
    rebuild();
}

ConfirmPanel::ConfirmPanel(ScanModel& model, QWidget* host) : ConfirmPanel(host) {
    setContent(contentOf(model));
    connect(&model, &ScanModel::changed, this, [this, &model] { setContent(contentOf(model)); });
    connect(this, &ConfirmPanel::cancelRequested, &model, [&model] { model.cancelCleaning(); });
    connect(this, &ConfirmPanel::confirmRequested, &model, [&model] { model.confirmCleaning(); });
}

ConfirmPanel::Content ConfirmPanel::contentOf(const ScanModel& model) {
    Content content;
    for (const ScanCategory& category : model.selectedCategories()) {
        content.rows.push_back({category.id, category.symbol, category.removal != RemovalMethod::trash,
                                category.selectedCount(), category.selectedBytes()});
    }
    content.total = model.selectedTotal();
    for (const ScanCategory& category : model.permanentCategories()) {
        content.permanentIDs.push_back(category.id);
    }
    content.runningTools = model.runningTools();
    return content;
}

void ConfirmPanel::setContent(Content content) {
    if (content == content_) {
        return;
    }
    content_ = std::move(content);
    rebuild();
}

int ConfirmPanel::listHeight(std::size_t rows) { return int(std::min<std::size_t>(rows, visibleRows)) * rowPitch; }

int ConfirmPanel::shownListHeight() const { return scroll_->height(); }

QString ConfirmPanel::joinedTitles(const std::vector<std::string>& categoryIDs) {
    QStringList titles;
    for (const std::string& id : categoryIDs) {
        titles << categoryTitle(id);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(titles.begin(), titles.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return QLocale().createSeparatedList(titles);
}

QString ConfirmPanel::joinedNames(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) {
        list << QString::fromStdString(name);
    }
    return QLocale().createSeparatedList(list);
}

namespace {
// The key's form for the selection: as it stands when everything goes to the Trash.
QString keyFor(const QString& key, const ConfirmPanel::Content& content) {
    const auto permanent = std::count_if(content.rows.begin(), content.rows.end(),
                                         [](const ConfirmPanel::Row& row) { return row.permanent; });
    switch (removalMix(std::size_t(permanent), content.rows.size())) {
    case RemovalMix::trash:
        return key;
    case RemovalMix::mixed:
        return key + QStringLiteral(".mixed");
    case RemovalMix::permanent:
        return key + QStringLiteral(".permanent");
    }
    return key;
}
} // namespace

QString ConfirmPanel::messageKey() const { return keyFor(QStringLiteral("confirm.message"), content_); }

QString ConfirmPanel::noteKey() const { return keyFor(QStringLiteral("confirm.note"), content_); }

QString ConfirmPanel::permanentWarning() const {
    if (content_.permanentIDs.empty()) {
        return {};
    }
    return vuzavo::text(QStringLiteral("confirm.permanent"), {joinedTitles(content_.permanentIDs)});
}

QString ConfirmPanel::runningWarning() const {
    if (content_.runningTools.empty()) {
        return {};
    }
    return vuzavo::text(QStringLiteral("confirm.running"), {joinedNames(content_.runningTools)});
}

int ConfirmPanel::warningSpacing(const WarningRow* row) const {
    const QWidget* holder = row ? row->parentWidget() : nullptr;
    return holder ? holder->layout()->contentsMargins().top() : 0;
}

void ConfirmPanel::rebuild() {
    static_cast<ConfirmRows*>(rows_)->setRows(content_.rows);
    scroll_->setFixedHeight(listHeight(content_.rows.size()));
    static_cast<ConfirmTotal*>(total_)->setTotal(content_.total);
    header_->setMessageKey(messageKey());
    notice_->setTextKey(noteKey());

    const bool permanent = !content_.permanentIDs.empty();
    const bool running = !content_.runningTools.empty();
    permanent_->setText(permanentWarning());
    running_->setText(runningWarning());
    permanent_->parentWidget()->setVisible(permanent);
    running_->parentWidget()->setVisible(running);
    // The second warning sits closer to the first.
    running_->parentWidget()->layout()->setContentsMargins(0, permanent ? 8 : 12, 0, 0);
    warnings_->setVisible(permanent || running);
    clean_->setTitleKey(running ? QStringLiteral("button.cleanAnyway") : QStringLiteral("button.clean"));
}

} // namespace vuzavo
