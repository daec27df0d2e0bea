/*
 * Builds the dialogs around a clean-up or removal run from plain data and hands each decision back
 * to the model. The confirmation turns a pending plan into rows, a capped scrolling list, warnings
 * and two buttons that call the model's cancel or confirm. A dark stage covers the host while work
 * goes on, and the result sheet then picks headline, warning and boxes from the outcome's counts
 * and ends in the model's dismissResult. The sheets keep their own copy of the plan or result but
 * only a reference to the model, which must outlive them.
 */
#include "VuzavoVuzeraz/Protection/Views/ProtectionSheets.h"

#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPaint.h"
#include "VuzavoVuzeraz/Shell/RemovedFigure.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/SheetTotal.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QCollator>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace pp = ProtectionPaint;
using Level = ProtectionText::Level;

namespace {

constexpr double maxListHeight = 290;
// Floor for a short window: one head and three lines. With a line of 24 and a head of 38 that is
// 110.
constexpr double keptListHeight = sheetrows::headHeight + 3 * sheetrows::lineHeight;

// Height the whole plan would take unscrolled, with one extra unit per group besides its head.
// With the header's 24 and 39, two groups holding ten lines make 240 + 78 = 318, which the cap
// cuts to 290; an empty plan gives 0.
double naturalHeight(const ProtectionPending& pending) {
    double lines = 0;
    for (const ProtectionPlanGroup& group : pending.groups) lines += double(group.lines.size());
    return lines * sheetrows::lineHeight + double(pending.groups.size()) * (sheetrows::headHeight + 1);
}

// The plan's groups: a browser's icon or the group's symbol (in its level's colour when it has
// one), the title and subtitle, the level's badge or the size; then its lines.
std::vector<sheetrows::Group> planGroups(ProtectionModel& model, const ProtectionPending& pending) {
    // Groups and lines stay in the plan's order; nothing is sorted here.
    std::vector<sheetrows::Group> groups;
    for (const ProtectionPlanGroup& group : pending.groups) {
        sheetrows::Group rows;
        sheetrows::Head& head = rows.head;
        if (group.browser) {
            // Runs at paint time, long after this loop: the browser is captured by value, the
            // model by reference, so the model has to live as long as the rows.
            head.icon = [&model, browser = *group.browser](QPainter& p, const QRectF& slot) {
                pp::browserIcon(p, model, browser, slot);
            };
        } else if (group.level) {
            // Symbol and colour are worked out once, now, and stored in the callback; a later
            // change of the level's colour does not reach rows already built.
            head.icon = [symbol = QString::fromStdString(group.symbol),
                         colour = pp::levelColour(*group.level)](QPainter& p, const QRectF& slot) {
                drawSymbol(p, slot.adjusted(5, 5, -5, -5), symbol, colour, SymbolWeight::semibold);
            };
        } else {
            head.icon = sheetrows::spectrumSymbol(QString::fromStdString(group.symbol), 14);
        }
        head.title = group.title;
        // Cutting in the middle keeps both the start and the end of a long title readable.
        head.elide = Qt::ElideMiddle;
        if (group.subtitle) {
            head.detail = *group.subtitle;
            head.detailFont = paint::font(11, QFont::Medium);
        }
        // Tested apart from the icon's choice above: a browser group that also has a level keeps
        // the browser's icon and still gets the badge. Only groups without a level show their
        // summed figure.
        if (group.level) {
            head.trailing = [level = *group.level](QPainter& p, double right, double middle) {
                const QString title = ProtectionText::title(level);
                const QString symbol = pp::levelSymbol(level);
                // The badge is measured first because it is anchored at its right edge: it spans
                // from right - width to right. The same width is returned to the caller.
                const double width = Badge::widthFor(title, symbol);
                Badge::paint(p, QRectF(right - width, middle - 8, width, Badge::fixedHeight), title,
                             pp::levelColour(level), symbol);
                return width;
            };
        } else {
            head.figure = pp::figure(group.figures);
        }
        for (const ProtectionPlanLine& line : group.lines) {
            sheetrows::Line row{QString::fromStdString(line.symbol), line.text, line.isPath};
            if (line.detail) row.detail = *line.detail;
            // An entry count wins over bytes when a line has both, and a count of 0 is still
            // written. Bytes below 1 become a dash, so an empty item does not read as a measured
            // size. With neither, the figure stays unset.
            if (line.entries) {
                row.figure = countText(QStringLiteral("protection.entries"), *line.entries);
                row.figureWidth = 58;
            } else if (line.bytes) {
                row.figure = *line.bytes >= 1 ? pp::bytes(*line.bytes) : QStringLiteral("\u2013");
                row.figureWidth = 58;
            }
            rows.lines.push_back(std::move(row));
        }
        groups.push_back(std::move(rows));
    }
    return groups;
}

// The layout's addWidget reparents each widget to the holder, so the holder owns them; the holder
// itself has no parent until the caller places it.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    return holder;
}

// A label drawn with ProtectionPaint::text.
class TextLine : public QWidget {
public:
    TextLine(QString value, QFont font, QColor colour, double minScale, int height)
        : value_(std::move(value)), font_(std::move(font)), colour_(std::move(colour)), minScale_(minScale) {
        // The widget has no size hint of its own, so without a fixed height a layout could squeeze
        // the line to nothing.
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        pp::text(painter, QRectF(rect()), value_, font_, colour_, Qt::AlignHCenter, minScale_);
    }

private:
    QString value_;
    QFont font_;
    QColor colour_;
    double minScale_;
};

// The magenta box of kept or failed titles.
SheetBox* keptBox(const QString& titleKey, const QString& symbol, const std::vector<QString>& titles) {
    // Takes 29 per title up to 120: four titles fit at 116, five would need 145 and scroll
    // instead. No titles would give a list of height 0, so callers check for that first.
    auto* box = new SheetBox(Theme::magenta, symbol, titleKey);
    std::vector<sheetrows::Kept> rows;
    for (const QString& title : titles) rows.push_back({title, false});
    box->add(plainScrollArea(new sheetrows::KeptRows(std::move(rows), paint::colour(Theme::magenta), 28),
                             std::min(double(titles.size()) * 29, 120.0)));
    return box;
}

// Same sizing as keptBox, but each row also carries the reason, which is why it takes whole
// failures and not just titles.
SheetBox* failureBox(const QString& titleKey, const std::vector<ProtectionFailure>& failures) {
    auto* box = new SheetBox(Theme::magenta, QStringLiteral("exclamationmark.triangle.fill"), titleKey);
    std::vector<sheetrows::Kept> rows;
    for (const ProtectionFailure& failure : failures) rows.push_back({failure.title, false, failure.reason});
    box->add(plainScrollArea(new sheetrows::KeptRows(std::move(rows), paint::colour(Theme::magenta), 28),
                             std::min(double(failures.size()) * 29, 120.0)));
    return box;
}

// Puts space above a widget only, through a holder that becomes its parent. The gaps between a
// sheet's blocks are set this way, each block bringing its own.
QWidget* padded(QWidget* widget, int top) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, top, 0, 0);
    layout->addWidget(widget);
    return holder;
}

} // namespace

// MARK: Confirmation

double ProtectionConfirmSheet::listHeight(const ProtectionPending& pending) {
    return std::min(naturalHeight(pending), maxListHeight);
}
bool ProtectionConfirmSheet::overflows(const ProtectionPending& pending) {
    // Strictly above the cap: a plan of exactly 290 fits and does not count as overflowing.
    return naturalHeight(pending) > maxListHeight;
}

// The plan is moved into pending_ in the initialiser list, so the body must read pending_ and
// never the emptied parameter. Blocks appear in the order they are added: header, list, warning,
// buttons, Trash line.
ProtectionConfirmSheet::ProtectionConfirmSheet(QWidget* host, ProtectionModel& model, ProtectionPending pending)
    : ModuleSheet(host, 540), model_(model), pending_(std::move(pending)) {
    bool privacy = pending_.job == ProtectionJob::privacy;
    // Dismissing the sheet takes the same path as the cancel button, so the model hears of it
    // either way.
    setOnDismiss([this] { model_.cancel(); });
    // Each kind of item is told its fate once: what goes to the Trash here, what is deleted for good
    // in the warning below.
    const QString message = !pending_.hasPermanent ? QStringLiteral("confirm.message")
                            : pending_.hasTrash    ? QStringLiteral("protection.confirmMessage.mixed")
                                                   : QString();
    // When everything in the plan is deleted for good the message is empty, and the warning
    // further down speaks alone.
    addContent(new SheetHeader(privacy ? QStringLiteral("tornado") : QStringLiteral("shield.lefthalf.filled"),
                               privacy ? QStringLiteral("protection.confirmPrivacy")
                                       : QStringLiteral("protection.confirmRemove"),
                               message),
               {});
    double height = listHeight(pending_);
    auto* card = new SheetBox;
    auto* cardLayout = card->column();
    cardLayout->setContentsMargins(1, 1, 1, 1);
    // The list's own cue marks rows below its foot.
    rows_ = new sheetrows::PlanRows(planGroups(model_, pending_));
    auto* list = plainScrollArea(rows_, height);
    // In a short window (twice the pixel density on a full HD screen) the list keeps a head and
    // three lines in view whatever the room: what does not fit below it (the total, the warning)
    // scrolls under the body's cue instead.
    keepListHeight(list, int(std::ceil(std::min(height, keptListHeight))));
    cardLayout->addWidget(list);
    // Only privacy plans get a total; for malware total_ stays null, so users of total() must
    // check it.
    if (privacy) {
        // The figures the side panel shows: bytes for what goes to the Trash, entries for what is
        // deleted from a database in place; its figure ends in the column the rows' figures end in.
        total_ = new SheetTotal;
        total_->setTexts(pp::figure(pending_.figures), pp::figureDetail(pending_.figures));
        cardLayout->addWidget(total_);
    }
    addContent(padded(card, 18), {});
    // The last choice below rests on hasRows being false alone, so hasPermanent has to mean that
    // rows or the thumbnail reset are selected. A new kind of permanent item needs its own text
    // here, or it would be announced as thumbnails.
    if (pending_.hasPermanent) {
        // Names only what is selected: the browser entries, the thumbnail cache, or both.
        QString note = pending_.hasRows && pending_.hasThumbnailReset ? QStringLiteral("protection.permanentNote")
                       : pending_.hasRows                             ? QStringLiteral("protection.permanentRows")
                                          : QStringLiteral("protection.permanentThumbnails");
        addContent(padded(new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), text(note)), 12), {});
    }
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    auto* confirm = new GlowButton(privacy ? QStringLiteral("button.clean") : QStringLiteral("apps.removeSelected"),
                                   privacy ? QStringLiteral("tornado") : QStringLiteral("shield.lefthalf.filled"));
    // Both buttons only tell the model; the sheet does not close itself here. With this as
    // context, the connections end when the sheet is destroyed.
    connect(cancel, &QAbstractButton::clicked, this, [this] { model_.cancel(); });
    connect(confirm, &QAbstractButton::clicked, this, [this] { model_.confirm(); });
    addContent(padded(row({cancel, confirm}, 12), 20), {});
    if (pending_.hasTrash) {
        auto* notice = new TrashNotice;
        // Without this the notice keeps its own default text, which is used when the whole plan
        // goes to the Trash.
        if (pending_.hasPermanent) notice->setTextKey(QStringLiteral("confirm.note.mixed"));
        addContent(padded(notice, 14), {});
    }
    setActionButton(confirm);
    setCancelButton(cancel);
}

// MARK: Result

std::vector<QString> ProtectionResultSheet::sortedTitles(std::vector<QString> titles) {
    // Works on its own copy, so the stored result keeps its order. Being stable, titles that
    // compare as equal, such as two differing only in case, stay in the order they came.
    std::stable_sort(titles.begin(), titles.end(),
                     [](const QString& a, const QString& b) { return ProtectionText::compare(a, b) < 0; });
    return titles;
}

bool ProtectionResultSheet::onlyEntries() const { return result_.freed == 0 && result_.records >= 1; }

// Joins up to three parts with a middle dot: groups cleaned, entries deleted, bytes also moved to
// the Trash. It is empty when none applies, for example a run done in part that deleted only
// entries and trashed nothing; the constructor then leaves the line out.
QString ProtectionResultSheet::detailText() const {
    QStringList parts;
    // A run done in part counts its parts in the warning above; a count of whole groups cleaned
    // here would read as nothing done.
    if (!result_.partlyDone()) parts << countText(QStringLiteral("protection.resultCleaned"), result_.done);
    // Skipped when the headline already counts the entries, so the same number is not shown twice.
    if (result_.records >= 1 && !onlyEntries())
        parts << countText(QStringLiteral("protection.entries"), result_.records);
    if (const RemovedFigure figure = RemovedFigure::of(result_.freed, result_.trashed); figure.trashedToo >= 1)
        parts << text(QStringLiteral("summary.trashedToo"), {pp::bytes(figure.trashedToo)});
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Nothing done is tested first, so it wins over the partial text. For 5 parts with 3 done the
// partial text receives 2 and 5: the number missing, then the total.
QString ProtectionResultSheet::warningText() const {
    if (result_.nothingDone()) return text(QStringLiteral("protection.resultNothing"));
    if (result_.partlyDone())
        return text(QStringLiteral("protection.resultPartial"),
                    {QString::number(result_.parts - result_.partsDone), QString::number(result_.parts)});
    return {};
}

// Sorts whole failures by title, so each reason moves along with its title.
std::vector<ProtectionFailure> ProtectionResultSheet::sortedFailures(std::vector<ProtectionFailure> failures) {
    std::stable_sort(failures.begin(), failures.end(), [](const ProtectionFailure& a, const ProtectionFailure& b) {
        return ProtectionText::compare(a.title, b.title) < 0;
    });
    return failures;
}

// Means something only when showsTrashNotice() is true; the constructor asks for it only then.
QString ProtectionResultSheet::trashNoticeKey() const {
    return result_.records >= 1 ? QStringLiteral("confirm.note.mixed") : QStringLiteral("confirm.note");
}

// The names are joined by the default locale's list rules, in English with commas and a final
// "and", and fill a single placeholder. Called with no refused names it would leave that
// placeholder blank, hence the check in the constructor.
QString ProtectionResultSheet::refusedText() const {
    QStringList names;
    for (const QString& name : result_.refused) names << name;
    return text(QStringLiteral("protection.refusedOpen"), {QLocale().createSeparatedList(names)});
}

ProtectionResultSheet::ProtectionResultSheet(QWidget* host, ProtectionModel& model, ProtectionResult result)
    : ModuleSheet(host, 500), model_(model), result_(std::move(result)) {
    // A run that did not do all it was asked to says so first: nothing done shows no line of what
    // was, a run done in part shows what was done under the warning; the lists below say why.
    const bool nothingDone = result_.nothingDone();
    if (const QString warning = warningText(); !warning.isEmpty()) {
        addContent(padded(new WarningRow(QStringLiteral("exclamationmark.triangle.fill"), warning), 12), {});
        if (!nothingDone) addSpacing(12); // the line of what was done stands apart from the warning
    }
    if (nothingDone) {
        // No line of what was freed or removed: nothing was.
    } else if (result_.job == ProtectionJob::malware) {
        // Removal runs show a count of items instead of bytes, and have no detail line beneath.
        addContent(new FreedLine(QStringLiteral("protection.resultRemoved"),
                                 countText(QStringLiteral("items.count"), result_.done)),
                   {});
    } else {
        // Entries deleted from a database that kept its size freed nothing: the line says what went.
        const RemovedFigure figure = RemovedFigure::of(result_.freed, result_.trashed);
        addContent(onlyEntries() ? new FreedLine(QStringLiteral("protection.resultDeleted"),
                                                 countText(QStringLiteral("protection.entries"), result_.records))
                                 : new FreedLine(QString::fromLatin1(figure.captionKey), pp::bytes(figure.bytes)),
                   {});
        if (const QString detail = detailText(); !detail.isEmpty()) {
            addContent(padded(new TextLine(detail, paint::font(11.5, QFont::Normal, paint::Design::monospaced),
                                           paint::colour(Theme::cyan, 0.9), 0.7, 18),
                              10),
                       {});
        }
    }
    // From here on the blocks do not depend on the branches above: even a run that did nothing
    // lists what was refused, what needs an administrator and what failed.
    if (!result_.refused.empty()) addContent(padded(new WarningRow(QStringLiteral("power"), refusedText()), 12), {});
    if (!result_.needsAdmin.empty()) {
        addContent(padded(keptBox(QStringLiteral("apps.resultAdmin"), QStringLiteral("lock.fill"),
                                  sortedTitles(result_.needsAdmin)),
                          12),
                   {});
    }
    // Failures with reasons take precedence. The bare titles in failed are a fallback for a result
    // without reasons, so the two boxes never stand together.
    if (!result_.failures.empty()) {
        // Each group that failed with its reason in words.
        addContent(padded(failureBox(result_.job == ProtectionJob::malware ? QStringLiteral("result.title")
                                                                           : QStringLiteral("protection.resultNotDone"),
                                     sortedFailures(result_.failures)),
                          12),
                   {});
    } else if (!result_.failed.empty()) {
        addContent(padded(keptBox(QStringLiteral("result.title"), QStringLiteral("exclamationmark.triangle.fill"),
                                  sortedTitles(result_.failed)),
                          12),
                   {});
    }
    auto* done = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
    connect(done, &QAbstractButton::clicked, this, [this] { model_.dismissResult(); });
    addContent(padded(done, 20), {});
    if (showsTrashNotice()) {
        auto* notice = new TrashNotice;
        notice->setTextKey(trashNoticeKey());
        addContent(padded(notice, 14), {});
    }
    setDefaultButton(done);
}

// MARK: Working stage

ProtectionWorkingStage::ProtectionWorkingStage(QWidget* host, ProtectionJob job)
    : QWidget(host), job_(job), swirl_(new DaziruView(ScanPhase::cleaning, this)) {
    swirl_->setFixedSize(340, 340);
    auto* caption = new Caption(captionKey(), paint::colour(Theme::cyan, 0.85), this);
    // There is no member for the caption: place() finds it by this name, so the name has to be set
    // before place() runs and match the one there.
    caption->setObjectName(QStringLiteral("caption"));
    // The stage sits in no layout, so it learns of the host's new size only by watching its
    // events.
    host->installEventFilter(this);
    place();
}

QString ProtectionWorkingStage::captionKey() const {
    return job_ == ProtectionJob::malware ? QStringLiteral("protection.removing") : QStringLiteral("button.cleaning");
}

void ProtectionWorkingStage::place() {
    // Uses rect() and not geometry(): a child's position counts from the host's own top left
    // corner.
    if (QWidget* host = parentWidget()) setGeometry(host->rect());
    // Centres swirl, gap of 14 and a caption counted as 14 high as one block of 368. In a host of
    // 800 by 600 the swirl lands at 230, 116 and the caption's top at 470.
    swirl_->move((width() - 340) / 2, (height() - 340 - 14 - 14) / 2);
    if (auto* caption = findChild<QWidget*>(QStringLiteral("caption"))) {
        // Sized before it is moved, because the centring on the next line reads its width.
        caption->adjustSize();
        caption->move((width() - caption->width()) / 2, swirl_->y() + 340 + 14);
    }
}

// The resize is only observed: the base class returns false, so the host still handles its own
// event.
bool ProtectionWorkingStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ProtectionWorkingStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black at alpha 183 of 255, so the host's content shows through dimmed. Child widgets paint
    // after their parent, which keeps the swirl and caption above the veil.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.72 * 255)));
}

} // namespace vuzavo
