/*
 * Builds the sheet that asks before the combined run and keeps it in step with the model. The
 * constructor stacks header, item list with total, warnings and footer, connects the model's two
 * signals to refresh(), then calls refresh() once so the sheet opens filled. The buttons and the
 * dismissal hand the decision to the model through confirmRun() and cancelRun().
 */
#include "VuzavoVuzeraz/FullCare/Views/FullCareConfirm.h"

#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/SheetTotal.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

// listHeight() reckons in lineHeight while the rows come from sheetrows; if the two heights
// parted, the list would cut a row or leave a gap, so the build stops instead.
static_assert(FullCareConfirm::lineHeight == sheetrows::countedHeight);

} // namespace

FullCareConfirm::FullCareConfirm(FullCareModel& model, QWidget* host)
    : ModuleSheet(host, width), model_(model), lines_(new sheetrows::CountedRows), scroll_(plainScrollArea(lines_, 0)),
      total_(new SheetTotal),
      warnings_(new QWidget), clean_(new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)) {
    addContent(new SheetHeader(QStringLiteral("sparkles"), QStringLiteral("confirm.title"),
                               QStringLiteral("confirm.message")),
               {});
    addSpacing(18);

    auto* box = new SheetBox;
    box->add(scroll_);
    box->add(total_);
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
    // Three items give 3 × 35 = 105, seven or more give 245, and an empty list shrinks to 0.
    scroll_->setFixedHeight(listHeight(items.size()));
    std::vector<sheetrows::Counted> rows;
    for (const FullCareRunItem& item : items)
        rows.push_back({item.symbol, QString::fromStdString(item.title), qint64(item.count), item.bytes});
    lines_->setRows(std::move(rows));
    total_->setTotal(model_.safeBytes());

    auto warnings = model_.warnings();
    // The warning rows are rebuilt only when their texts differ, so a model change that leaves
    // them alone keeps the widgets already on screen.
    if (warnings != shownWarnings_) {
        for (WarningRow* row : warningRows_) {
            // The holder around the row goes, taking the row with it as its child. deleteLater()
            // waits for the event loop, so hiding comes first to free the space at once.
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
    // The button's wording follows the same rows that decide whether the warnings show, so "clean
    // anyway" appears exactly when there is a warning to read.
    clean_->setTitleKey(warningRows_.empty() ? QStringLiteral("button.clean") : QStringLiteral("button.cleanAnyway"));
}

} // namespace vuzavo
