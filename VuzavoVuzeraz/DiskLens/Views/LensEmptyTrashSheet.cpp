/*
 * Builds the question asked before the Trash is emptied: a header, the count and size of what it
 * holds, two buttons and a notice below them. The contents arrive as a finished snapshot, which
 * fills the total and decides once whether the confirm button works. The answers go to the model,
 * with a dismissal treated like the cancel button.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensEmptyTrashSheet.h"

#include "VuzavoVuzeraz/DiskLens/Views/PermanentNotice.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/SheetTotal.h"

namespace vuzavo {

LensEmptyTrashSheet::LensEmptyTrashSheet(QWidget* host, DiskLensModel& model, TrashBin::Contents contents)
    : ModuleSheet(host, 480),
      confirm_(new GlowButton(QStringLiteral("lens.emptyTrashConfirm"), QStringLiteral("trash.fill"))) {
    addContent(new SheetHeader(QStringLiteral("trash.fill"), QStringLiteral("lens.emptyTrashTitle"),
                               QStringLiteral("lens.emptyTrashMessage")),
               {});
    addSpacing(18);
    auto* box = new SheetBox;
    auto* sum = new SheetTotal(Theme::magenta);
    sum->setCount(contents.count);
    sum->setTotal(contents.bytes);
    box->add(sum);
    addContent(box, {});
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    // Both conditions must hold: a count of 0 or contents that could not be read leave the action
    // off.
    confirm_->setActionEnabled(contents.count > 0 && contents.readable);
    addConfirmFooter(cancel, confirm_, FooterNote::none, ButtonSplit::actionWide);
    addSpacing(14);
    addContent(new PermanentNotice, {});
    setOnDismiss([&model] { model.cancelEmptyTrash(); });
    connect(cancel, &QAbstractButton::clicked, this, [&model] { model.cancelEmptyTrash(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this, &model] {
        // The action state is tested again at the click, so a clicked signal on its own is not
        // enough to empty the Trash.
        if (confirm_->isActionEnabled()) model.confirmEmptyTrash();
    });
}

} // namespace vuzavo
