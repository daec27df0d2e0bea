/*
 * Builds the sheet shown after a removal: the freed figure, then a box of kept items if there are
 * any, then the footer whose action dismisses the result in the model. The kept items are sorted
 * before they become painted rows, and the height of their scroll area follows from their count.
 * The model is held by reference in the footer's action, so it must outlive the sheet.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensResultSheet.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensVolumeList.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/RemovedFigure.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"

#include <QCollator>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace vuzavo {

namespace {

// The kept items: per 32-point row the short path and the reason's badge.
SheetBox* keptBox(const std::vector<LensKeptItem>& items, double listHeight) {
    auto* box = new SheetBox(Theme::magenta, QStringLiteral("hand.raised.fill"), QStringLiteral("result.title"));
    box->setHeadNote(countText(QStringLiteral("items.count"), static_cast<qint64>(items.size())));
    std::vector<sheetrows::Kept> rows;
    for (const auto& item : items) {
        const auto look = LensFormat::reason(item.reason);
        sheetrows::Kept row{PathFormat::shortPath(QString::fromStdString(item.url))};
        // The title and symbol are captured by value because the row paints long after this loop
        // has ended. The badge ends at right, is centred on middle, and its width is returned to
        // the row.
        row.trailing = [title = text(look.title), symbol = look.symbol](QPainter& p, double right, double middle) {
            const double badge = Badge::widthFor(title, symbol);
            Badge::paint(p, QRectF(right - badge, middle - Badge::fixedHeight / 2.0, badge, Badge::fixedHeight), title,
                         paint::colour(Theme::magenta), symbol);
            return badge;
        };
        rows.push_back(std::move(row));
    }
    box->add(plainScrollArea(new sheetrows::KeptRows(std::move(rows), paint::colour(Theme::magenta), 32), listHeight));
    return box;
}

} // namespace

// Three rows give 99; six would need 198 but get 165 and scroll.
double LensResultSheet::listHeight(std::size_t count) { return std::min(33.0 * static_cast<double>(count), 165.0); }

std::vector<LensKeptItem> LensResultSheet::keptOrder(std::vector<LensKeptItem> items) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The comparison ignores case, so paths differing only in case can count as equal; the stable
    // sort then leaves them in their incoming order.
    std::stable_sort(items.begin(), items.end(), [&](const LensKeptItem& a, const LensKeptItem& b) {
        return collator.compare(QString::fromStdString(a.url), QString::fromStdString(b.url)) < 0;
    });
    return items;
}

LensResultSheet::LensResultSheet(QWidget* host, DiskLensModel& model, LensResult result) : ModuleSheet(host, 520) {
    // Everything the lens removes goes to the Trash.
    const RemovedFigure figure = RemovedFigure::of(result.freed, result.freed);
    addContent(new FreedLine(QString::fromLatin1(figure.captionKey), ByteFormat::string(figure.bytes)), {});
    if (!result.kept.empty()) {
        addSpacing(12);
        // The count must be read before the next line moves the items away. With nothing kept, the
        // height stays 0.
        listHeight_ = listHeight(result.kept.size());
        addContent(keptBox(keptOrder(std::move(result.kept)), listHeight_), {});
    }
    addDoneFooter([&model] { model.dismissResult(); });
}

} // namespace vuzavo
