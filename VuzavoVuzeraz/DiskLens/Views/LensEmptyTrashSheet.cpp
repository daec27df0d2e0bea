#include "VuzavoVuzeraz/DiskLens/Views/LensEmptyTrashSheet.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensSheetParts.h"
#include "VuzavoVuzeraz/DiskLens/Views/PermanentNotice.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"

namespace vuzavo {

LensEmptyTrashSheet::LensEmptyTrashSheet(QWidget* host, DiskLensModel& model, TrashBin::Contents contents)
    : ModuleSheet(host, 480),
      confirm_(new GlowButton(QStringLiteral("lens.emptyTrashConfirm"), QStringLiteral("trash.fill"))) {
    addContent(new SheetHeader(QStringLiteral("trash.fill"), QStringLiteral("lens.emptyTrashTitle"),
                               QStringLiteral("lens.emptyTrashMessage")),
               {});
    addSpacing(18);
    auto* box = new LensSummaryBox;
    box->add(new LensTotalRow(contents.count, contents.bytes, Theme::magenta));
    addContent(box, {});
    addSpacing(20);
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    confirm_->setActionEnabled(contents.count > 0 && contents.readable);
    addContent(lensButtonRow(cancel, confirm_), {});
    addSpacing(14);
    addContent(new PermanentNotice, {});
    setCancelButton(cancel); // no default button: Return must not delete for good
    setOnDismiss([&model] { model.cancelEmptyTrash(); });
    connect(cancel, &QAbstractButton::clicked, this, [&model] { model.cancelEmptyTrash(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this, &model] {
        if (confirm_->isActionEnabled()) model.confirmEmptyTrash();
    });
}

} // namespace vuzavo
