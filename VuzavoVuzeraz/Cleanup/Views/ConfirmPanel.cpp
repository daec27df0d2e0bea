#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/RemovalMix.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/SheetTotal.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QCollator>
#include <QLocale>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

constexpr int rowPitch = ConfirmPanel::rowHeight + 1;
static_assert(ConfirmPanel::rowHeight == sheetrows::countedHeight);

QString categoryTitle(const std::string& id) {
    return vuzavo::text(QStringLiteral("category.") + QString::fromStdString(id));
}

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
      notice_(nullptr), permanent_(new WarningRow(QStringLiteral("flame.fill"), {})),
      running_(new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), {})),
      clean_(new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)) {
    addContent(header_, {});
    addSpacing(18);

    auto* box = new SheetBox;
    rows_ = new sheetrows::CountedRows;
    scroll_ = plainScrollArea(rows_, 0);
    box->add(scroll_);
    total_ = new SheetTotal;
    box->add(total_);
    addContent(box, {});

    warnings_ = new QWidget;
    auto* warnings = new QVBoxLayout(warnings_);
    warnings->setContentsMargins(0, 0, 0, 0);
    warnings->setSpacing(0);
    QWidget* holder = nullptr;
    warnings->addWidget(spaced(permanent_, holder));
    warnings->addWidget(spaced(running_, holder));
    addContent(warnings_, {});

    notice_ = addConfirmFooter(cancel_, clean_);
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
    std::vector<sheetrows::Counted> rows;
    for (const Row& row : content_.rows)
        rows.push_back({row.symbol, categoryTitle(row.id), qint64(row.selectedCount), row.selectedBytes, row.permanent});
    rows_->setRows(std::move(rows));
    scroll_->setFixedHeight(listHeight(content_.rows.size()));
    total_->setTotal(content_.total);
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
