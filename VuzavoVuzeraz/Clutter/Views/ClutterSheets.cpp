/*
 * Builds the three surfaces of a removal: the plan to confirm, the stage shown while it runs and
 * the result. The sheets turn the data they are given into rows and strings while being
 * constructed, so later changes to it do not show; the stage instead keeps its run state and
 * redraws when a new one is set. Decisions go back to the model, which the buttons' callbacks hold
 * by reference and which must outlive the sheets. The plan's groups and both result lists share
 * the row widgets and a height rule that grows with the content up to a limit.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterSheets.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPaintBox.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRevealButton.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterTabLook.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/RemovedFigure.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QCollator>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

QString shortPath(const std::string& path) { return PathFormat::shortPath(QString::fromStdString(path)); }

// Adds up allocated sizes, not file lengths, so a sparse file counts with what it occupies; an
// empty list gives 0.
std::int64_t sizeOf(const std::vector<daziru::clutter::RemovalItem>& items) {
    std::int64_t sum = 0;
    for (const auto& item : items) sum += item.allocatedSize;
    return sum;
}

// The plan: per section its tab's head with the item count, then the items' paths. Each item
// reads as its row does (a sparse file by its length, with what it takes beside it); the heads
// and the total count what the removal frees.
std::vector<sheetrows::Group> planGroups(const std::vector<ClutterPlanSection>& sections,
                                         const ClutterSelection& index) {
    std::vector<sheetrows::Group> groups;
    for (const auto& section : sections) {
        const ClutterTabLook look = ClutterTabLook::of(section.tab);
        sheetrows::Group group;
        group.head.icon = sheetrows::spectrumSymbol(look.symbol, 14);
        group.head.title = text(look.titleKey);
        group.head.detail = countText(QStringLiteral("items.count"), static_cast<qint64>(section.items.size()));
        group.head.detailFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        group.head.figure = ByteFormat::string(sizeOf(section.items));
        for (const auto& item : section.items) {
            // The length comes from the selection and the allocated size from the item, so a line
            // can show both while the section's head adds up only the second.
            const QString figure = ClutterFormat::measure(index.length(item.path), item.allocatedSize);
            group.lines.push_back({{}, shortPath(item.path), true, {}, figure});
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// The rounded card around the plan and the totals row.
class PlanCard : public SheetBox {
public:
    // Totals are summed with the same sizeOf() as the section heads, so the large figure is the
    // sum of the bytes behind them: two items in one section and three in another read as five
    // items.
    PlanCard(const std::vector<ClutterPlanSection>& sections, const ClutterSelection& index, double listHeight) {
        std::int64_t total = 0;
        qint64 count = 0;
        for (const auto& section : sections) {
            total += sizeOf(section.items);
            count += static_cast<qint64>(section.items.size());
        }
        add(plainScrollArea(new sheetrows::PlanRows(planGroups(sections, index)), listHeight));
        auto* totals = new QWidget;
        totals->setFixedHeight(46);
        auto* row = new QHBoxLayout(totals);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(10);
        row->addWidget(new Caption(QStringLiteral("confirm.total"), paint::colour(Theme::cyan, 0.9)));
        const QString items = countText(QStringLiteral("items.count"), count);
        // The box is measured with the font it is painted in, so the two must change together; the
        // 4 extra points make up for the fraction the conversion to int cuts off.
        row->addWidget(new ClutterPaintBox(QSize(int(paint::textWidth(items, countFont())) + 4, 46),
                                           [items](QPainter& p, const QRectF& r) {
                                               // The text is captured by value because the painting
                                               // happens long after the constructor's locals are
                                               // gone.
                                               p.setFont(countFont());
                                               p.setPen(paint::secondaryText());
                                               p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, items);
                                           }));
        row->addStretch(1);
        const QString bytes = ByteFormat::string(total);
        const QFont totalFont = paint::font(20, QFont::Light, paint::Design::rounded);
        row->addWidget(new ClutterPaintBox(
            QSize(int(paint::textWidth(bytes, totalFont)) + 20, 46), [bytes, totalFont](QPainter& p, const QRectF& r) {
                paint::withShadow(p, r, paint::colour(Theme::cyan, 0.7), 8, QPointF(), [&](QPainter& q) {
                    q.setFont(totalFont);
                    q.setPen(Qt::white);
                    q.drawText(r, Qt::AlignRight | Qt::AlignVCenter, bytes);
                });
            }));
        add(totals);
    }

private:
    static QFont countFont() { return paint::font(10.5, QFont::Normal, paint::Design::monospaced); }
};

// A result section: its tinted box with the caption, then per row the short path, the reason and
// the reveal button.
SheetBox* resultSection(const QString& titleKey, const QString& symbol, RGB tint,
                        const std::vector<ClutterResultSheet::Row>& rows,
                        const std::function<void(const QString&)>* reveal) {
    // `reveal` is a pointer to the sheet's member and is read only when a button is pressed, so a
    // function set after construction still takes effect. It must not be null and must stay valid
    // as long as the rows can be clicked.
    auto* box = new SheetBox(tint, symbol, titleKey, 0.95);
    std::vector<sheetrows::Kept> kept;
    std::vector<QString> urls;
    for (const auto& row : rows) {
        kept.push_back({shortPath(row.url), true, row.reason, {}, true});
        // Filled in step with `kept`, so the index a row reports finds its full path here, while
        // the row itself shows the short one.
        urls.push_back(QString::fromStdString(row.url));
    }
    box->add(plainScrollArea(new sheetrows::KeptRows(std::move(kept), paint::colour(tint), sheetrows::keptHeight,
                                                     [urls, reveal](std::size_t index) {
                                                         ClutterRevealButton::press(urls[index], *reveal);
                                                     }),
                             ClutterResultSheet::listHeight(rows.size())));
    return box;
}

} // namespace

// MARK: Confirmation

double ClutterConfirmSheet::listHeight(std::size_t items, std::size_t sections) {
    // Counts 24 points an item and 39 a section, up to 290. Five items in two sections take 120 +
    // 78 = 198; ten in two would take 318 and get 290, with the rest reached by scrolling.
    return std::min(24.0 * static_cast<double>(items) + 39.0 * static_cast<double>(sections), 290.0);
}

ClutterConfirmSheet::ClutterConfirmSheet(QWidget* host, ClutterModel& model, std::vector<ClutterPlanSection> sections)
    : ModuleSheet(host, sheetWidth),
      trash_(new GlowButton(QStringLiteral("clutter.moveToTrash"), QStringLiteral("tornado"))),
      cancel_(new QuietButton(QStringLiteral("confirm.cancel"), {}, 50)) {
    addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("clutter.confirmTitle"),
                               QStringLiteral("confirm.message")),
               {});
    addSpacing(18);
    // Items are counted over all sections first, since the list's height must be known before the
    // card is built.
    std::size_t items = 0;
    for (const auto& section : sections) items += section.items.size();
    listHeight_ = listHeight(items, sections.size());
    addContent(new PlanCard(sections, model.selection(), listHeight_), {});
    addSpacing(20);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(cancel_);
    // The stretch gives this button all the width the cancel button leaves.
    layout->addWidget(trash_, 1);
    addContent(row, {});
    addSpacing(14);
    addContent(new TrashNotice, {});
    setActionButton(trash_);
    setCancelButton(cancel_);
    // Dismissing the sheet ends in the same model call as the cancel button, so neither way out
    // leaves the plan waiting for an answer.
    setOnDismiss([&model] { model.cancel(); });
    connect(cancel_, &QAbstractButton::clicked, this, [&model] { model.cancel(); });
    connect(trash_, &QAbstractButton::clicked, this, [&model] { model.confirm(); });
}

// MARK: Run stage

ClutterRunStage::ClutterRunStage(QWidget* host, ClutterRunState run) : QWidget(host), run_(std::move(run)) {
    // Keeps clicks on the stage from passing on to the host it covers.
    setAttribute(Qt::WA_NoMousePropagation);
    // The box asks for the counter's text at each paint, so a new run state needs only an update,
    // not a new widget.
    figure_ = new ClutterPaintBox(QSize(220, 44), [this](QPainter& p, const QRectF& r) {
        const QFont font = paint::font(30, QFont::Light, paint::Design::rounded);
        paint::withShadow(p, r, paint::colour(Theme::cyan, 0.8), 12, QPointF(), [&](QPainter& q) {
            q.setFont(font);
            q.setPen(Qt::white);
            q.drawText(r, Qt::AlignCenter, counterText());
        });
    });
    swirl_ = new MiniDaziru(ScanPhase::cleaning, 360, figure_, this);
    setAccessibleName(text(QStringLiteral("button.cleaning")));
    // The stage covers its host from the start and follows its size through the event filter.
    // Without a host there is nothing to follow, and the geometry is left to the caller.
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
}

QString ClutterRunStage::counter(const ClutterRunState& run) {
    // Shows the item being worked on, not the number finished: 0 done of 5 reads "1 / 5". The
    // minimum stops the count at the end, where 5 done reads "5 / 5" and not "6 / 5", and an empty
    // run reads "0 / 0".
    const std::int64_t k = std::min(run.done + 1, run.total);
    return QString::number(k) + QStringLiteral(" / ") + QString::number(run.total);
}

void ClutterRunStage::setRun(ClutterRunState run) {
    run_ = std::move(run);
    // The counter lies in its own widget and the current item's name is painted by the stage, so
    // both are updated.
    figure_->update();
    update();
}

bool ClutterRunStage::eventFilter(QObject* watched, QEvent* event) {
    // The host already has its new size when the event arrives. Returning false below lets the
    // host handle the event as well.
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void ClutterRunStage::resizeEvent(QResizeEvent*) {
    // Swirl, gap, caption, gap and name add up to 424 and are centred as one block. The last four
    // figures must match the offsets in paintEvent(), which draws the two lines under the swirl.
    const double block = 360 + 14 + 16 + 14 + 20;
    swirl_->setGeometry(int((width() - 360) / 2), int((height() - block) / 2), 360, 360);
}

void ClutterRunStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.72f));
    // QRect::bottom() lies one short of the true edge, hence the 1. In a stage 600 high the swirl
    // starts at 88, the caption at 462 and the name at 492; the name ends at 512, again 88 from
    // the edge.
    const double top = swirl_->geometry().bottom() + 1 + 14;
    p.setFont(paint::font(10, QFont::Bold));
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(0, top, width(), 16), Qt::AlignCenter, paint::upper(text(QStringLiteral("button.cleaning"))));
    const QFont currentFont = paint::font(13, QFont::Medium);
    // At most 420 wide, and in a narrow stage 20 points clear of each side: a width of 400 leaves
    // 360.
    const double room = std::min(420.0, double(width()) - 40);
    p.setFont(currentFont);
    p.setPen(paint::white(0.8));
    const QString current = run_.current.empty() ? QStringLiteral(" ") : QString::fromStdString(run_.current);
    p.drawText(QRectF((width() - room) / 2, top + 16 + 14, room, 20), Qt::AlignCenter,
               QFontMetricsF(currentFont).elidedText(current, Qt::ElideMiddle, room));
}

// MARK: Result

std::vector<ClutterResultSheet::Row> ClutterResultSheet::sorted(std::vector<Row> rows) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return collator.compare(QString::fromStdString(a.url), QString::fromStdString(b.url)) < 0;
    });
    return rows;
}

// 31 points a row up to four rows: three take 93, four 124, and from the fifth on the list keeps
// that height and scrolls.
double ClutterResultSheet::listHeight(std::size_t rows) { return std::min(31.0 * static_cast<double>(rows), 124.0); }

// Picks the text key for a refusal. The switch has no default, so a compiler that checks enums can
// point out a reason added later without a key; the return after it covers a value that matches no
// case.
QString ClutterResultSheet::refusalKey(daziru::clutter::RemovalRefusal refusal) {
    using daziru::clutter::RemovalRefusal;
    switch (refusal) {
    case RemovalRefusal::outsideScannedRoot:
        return QStringLiteral("clutter.refusedOutside");
    case RemovalRefusal::systemPath:
        return QStringLiteral("clutter.refusedSystem");
    case RemovalRefusal::protectedLocation:
        return QStringLiteral("clutter.refusedProtected");
    case RemovalRefusal::photosLibrary:
        return QStringLiteral("clutter.refusedPhotos");
    case RemovalRefusal::keptCopyGone:
        return QStringLiteral("clutter.keptCopyGone");
    case RemovalRefusal::keptCopyChanged:
        return QStringLiteral("clutter.keptCopyChanged");
    case RemovalRefusal::copyChanged:
        return QStringLiteral("clutter.copyChanged");
    case RemovalRefusal::bestShotGone:
        return QStringLiteral("clutter.bestShotGone");
    case RemovalRefusal::bestShotChanged:
        return QStringLiteral("clutter.bestShotChanged");
    case RemovalRefusal::changedSinceScan:
        return QStringLiteral("clutter.changedSinceScan");
    }
    return QStringLiteral("clutter.refusedOutside");
}

ClutterResultSheet::ClutterResultSheet(QWidget* host, ClutterModel& model, ClutterResult result)
    : ModuleSheet(host, sheetWidth) {
    // Reasons become finished text here. A failed path gets the full-Trash reason only if it is
    // also in `trashFull`, and the general one otherwise.
    for (const auto& kept : result.refused) refused_.push_back({kept.url, text(refusalKey(kept.refusal))});
    for (const auto& url : result.failed) {
        failed_.push_back({url, text(result.trashFull.contains(url) ? QStringLiteral("result.trashFull")
                                                                    : QStringLiteral("result.other"))});
    }
    // Sorted before the sections are built, because resultSection() copies the rows and would not
    // see a later change of order.
    refused_ = sorted(std::move(refused_));
    failed_ = sorted(std::move(failed_));

    // Everything Clutter removes goes to the Trash.
    const RemovedFigure figure = RemovedFigure::of(result.freed, result.freed);
    addContent(new FreedLine(QString::fromLatin1(figure.captionKey), ByteFormat::string(figure.bytes)), {});
    addSpacing(12);
    const QString trashed = countText(QStringLiteral("clutter.trashed"), result.trashed);
    addContent(new ClutterPaintBox(QSize(0, 20),
                                   [trashed](QPainter& p, const QRectF& r) {
                                       drawSymbol(p, QRectF(r.left() + 4, r.center().y() - 6, 12, 12),
                                                  QStringLiteral("trash.fill"), paint::white(0.7),
                                                  SymbolWeight::semibold);
                                       p.setFont(paint::font(12, QFont::Medium));
                                       p.setPen(paint::white(0.7));
                                       p.drawText(r.adjusted(24, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, trashed);
                                   }),
               {});
    // Each section brings its own gap, so a result with nothing refused or nothing failed leaves
    // no empty space in its place.
    if (!refused_.empty()) {
        addSpacing(12);
        addContent(resultSection(QStringLiteral("clutter.refused"), QStringLiteral("shield.lefthalf.filled"),
                                 Theme::amber, refused_, &reveal_),
                   {});
    }
    if (!failed_.empty()) {
        addSpacing(12);
        addContent(resultSection(QStringLiteral("result.title"), QStringLiteral("exclamationmark.triangle.fill"),
                                 Theme::magenta, failed_, &reveal_),
                   {});
    }
    // Added last to stand below the lists; closing the result goes through the model rather than
    // hiding the sheet here.
    done_ = addDoneFooter([&model] { model.dismissResult(); });
}

} // namespace vuzavo
