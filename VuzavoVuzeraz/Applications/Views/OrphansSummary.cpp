/*
 * Keeps a column of figures and a remove button in step with the orphans selected in the model.
 * The constructor builds the widgets once, and refresh() then reads the model again on every
 * change, so no totals are stored here. Clicking the button only passes a request to the model.
 */
#include "VuzavoVuzeraz/Applications/Views/OrphansSummary.h"

#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QVBoxLayout>

namespace vuzavo {

OrphansSummary::OrphansSummary(AppsModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      number_(new ValueLabel(paint::font(40, QFont::Light, paint::Design::rounded), Qt::white)),
      unit_(new ValueLabel(paint::font(11, QFont::DemiBold, paint::Design::monospaced), paint::white(0.6))),
      line_(
          new ValueLabel(paint::font(11.5, QFont::Normal, paint::Design::monospaced), paint::colour(Theme::cyan, 0.9))),
      remove_(new GlowButton(QStringLiteral("apps.removeSelected"), QStringLiteral("tornado"))),
      notice_(new TrashNotice) {
    number_->setGlow(paint::colour(Theme::cyan, 0.8), 12);
    unit_->setTracking(3);
    unit_->setEyeLeast(0.8);
    line_->setMinScale(0.7);
    auto* figure = new QWidget;
    auto* stack = new QVBoxLayout(figure);
    stack->setContentsMargins(0, 0, 0, 0);
    // The number's glow keeps room below it: that is the gap to the unit.
    stack->setSpacing(0);
    stack->addWidget(number_, 0, Qt::AlignHCenter);
    stack->addWidget(unit_, 0, Qt::AlignHCenter);
    swirl_ = new MiniDaziru(ScanPhase::scanning, 280, figure);
    // Needs the swirl's final size, so it follows the swirl's creation. The labels are listed in
    // the order the layout stacks them, and they shrink together.
    ValueLabel::stackInEye(QSizeF(swirl_->size()), {number_, unit_});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 0, 22, 18);
    layout->setSpacing(16);
    // This stretch and the equal one below the line share the spare height, which centres the
    // swirl and its line and keeps the button at the bottom.
    layout->addStretch(1);
    layout->addWidget(swirl_, 0, Qt::AlignHCenter);
    layout->addWidget(line_);
    layout->addStretch(1);
    layout->addWidget(remove_);
    // Hidden while nothing is selected, keeping its room so the button stays in place.
    QSizePolicy keep = notice_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    notice_->setSizePolicy(keep);
    layout->addWidget(notice_);
    connect(remove_, &QAbstractButton::clicked, this, [this] { model_.request(AppsOperation::orphans, {}); });
    connect(&model_, &AppsModel::changed, this, &OrphansSummary::refresh);
    // Fills in the first values. It has to come last, as it uses every widget, including swirl_,
    // which is only created in the body above.
    refresh();
}

std::int64_t OrphansSummary::selectedBytes() const {
    std::int64_t sum = 0;
    for (const auto& item : model_.selectedOrphanItems()) sum += item.sizeOnDisk;
    return sum;
}

std::int64_t OrphansSummary::allBytes() const {
    std::int64_t sum = 0;
    if (model_.orphans()) {
        for (const auto& group : *model_.orphans()) sum += group.totalSize();
    }
    return sum;
}

// The selected amount is passed first and the found total second; the text's placeholders depend
// on that order.
QString OrphansSummary::selectionLine() const {
    return text(QStringLiteral("detail.selected"),
                {ByteFormat::string(selectedBytes()), ByteFormat::string(allBytes())});
}

void OrphansSummary::refresh() {
    swirl_->setPhase(model_.isSearchingOrphans() ? ScanPhase::scanning : ScanPhase::done);
    // Number and unit come apart because each has a label with its own font.
    const ByteParts parts = ByteFormat::parts(selectedBytes());
    number_->setText(parts.number);
    unit_->setText(parts.unit);
    line_->setText(selectionLine());
    // Asks for items, not bytes: a selection of empty files totals 0 and can still be removed.
    const bool chosen = !model_.selectedOrphanItems().empty();
    remove_->setActionEnabled(chosen);
    notice_->setVisible(chosen); // orphans all go to the Trash
}

} // namespace vuzavo
