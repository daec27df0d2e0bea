/*
 * Builds the sheet that asks before the pending nodes are moved to the Trash: a header, a list of
 * the nodes, their count and total, and two buttons. The constructor does all the work once; sizes
 * and file counts become text at that moment, while icons are looked up at each painting. The rows
 * therefore hold references to the model and the nodes, and both must outlive them. The answers go
 * to the model, and no handler here closes the sheet itself.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensConfirmSheet.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensIconPainter.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/SheetTotal.h"

#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace vuzavo {

namespace {

using daziru::clutter::DiskNode;

// Uses the view's own length, as a string view need not end in a zero byte.
QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A pending node as an item row; its icon is read when painted, as the model loads it.
sheetrows::Item itemOf(DiskLensModel& model, const DiskNode& node) {
    const std::string path = node.path();
    // Cuts the last name off but keeps at least one character, so that an item in the root still
    // has a folder. "/home/a" has its last slash at 5 and gives "/home"; "/a" has it at 0 and
    // gives "/".
    const std::string folder = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    return {[&model, &node](QPainter& p, const QRectF& slot) { LensIconPainter::paint(p, model.icon(node), slot); },
            fromStd(node.name()), PathFormat::shortFolder(QString::fromStdString(folder)),
            countText(QStringLiteral("lens.files"), model.overlay().fileCount(node)),
            ByteFormat::string(model.overlay().size(node))};
}

} // namespace

// Three rows take 129 points and six take 258; seven would need 301 and are held at 260.
double LensConfirmSheet::listHeight(std::size_t count) { return std::min(43.0 * static_cast<double>(count), 260.0); }

LensConfirmSheet::LensConfirmSheet(QWidget* host, DiskLensModel& model, std::vector<const DiskNode*> nodes)
    : ModuleSheet(host, 540) {
    addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("lens.confirmTitle"),
                               QStringLiteral("confirm.message")),
               {});
    addSpacing(18);
    std::int64_t total = 0;
    for (const auto* node : nodes) total += model.overlay().size(*node);
    listHeight_ = listHeight(nodes.size());
    std::vector<sheetrows::Item> rows;
    for (const auto* node : nodes) rows.push_back(itemOf(model, *node));
    auto* box = new SheetBox;
    box->add(plainScrollArea(new sheetrows::ItemRows(std::move(rows)), listHeight_));
    box->addDivider();
    auto* sum = new SheetTotal;
    sum->setCount(static_cast<std::int64_t>(nodes.size()));
    sum->setTotal(total);
    box->add(sum);
    addContent(box, {});
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    auto* trash = new GlowButton(QStringLiteral("lens.trash"), QStringLiteral("tornado"));
    addConfirmFooter(cancel, trash, FooterNote::trash, ButtonSplit::actionWide);
    // Dismissing the sheet counts as cancelling, so the model hears the same call as from the
    // cancel button.
    setOnDismiss([&model] { model.cancel(); });
    connect(cancel, &QAbstractButton::clicked, this, [&model] { model.cancel(); });
    connect(trash, &QAbstractButton::clicked, this, [&model] { model.confirm(); });
}

} // namespace vuzavo
