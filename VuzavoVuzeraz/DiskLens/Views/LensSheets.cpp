/*
 * Builds the sheets around a removal: confirming the pending nodes, emptying the Trash for good,
 * and showing the result. Each constructor stacks its content from top to bottom and connects the
 * buttons to the model, which makes the decisions; the sheets delete nothing themselves. Lists are
 * fixed-height painted widgets inside scroll areas of capped height. The actions hold the model by
 * reference, so it must outlive the sheets.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensSheets.h"

#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QCollator>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

using daziru::clutter::DiskNode;

// Passes the length along because a string_view need not end in a zero byte.
QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QIcon iconOf(DiskLensModel& model, const DiskNode& node) {
    const LensIcon& icon = model.icon(node);
    // The generic icon stands in when the theme has no icon of the specific name.
    return QIcon::fromTheme(QString::fromStdString(icon.name), QIcon::fromTheme(QString::fromStdString(icon.generic)));
}

// The pending nodes, each a 42-point row after a divider.
class NodeRows : public QWidget {
public:
    // The nodes are borrowed: they must be non-null and stay alive as long as this widget can
    // paint. A slot is 43 high, 42 for the row and 1 for the line, so two nodes give 86.
    NodeRows(DiskLensModel& model, std::vector<const DiskNode*> nodes) : model_(model), nodes_(std::move(nodes)) {
        setFixedHeight(static_cast<int>(43 * nodes_.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QFont nameFont = paint::font(12.5, QFont::DemiBold);
        const QFont pathFont = paint::font(9.5, QFont::Normal, paint::Design::monospaced);
        const QFont filesFont = paint::font(10, QFont::Normal, paint::Design::monospaced);
        const QFont sizeFont = paint::font(12, QFont::Medium, paint::Design::monospaced);
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            const DiskNode& node = *nodes_[i];
            const double top = 43.0 * static_cast<double>(i);
            // The line takes the last unit of the slot above: for row 1 at 43 it lies at 42. The
            // first row has none, as nothing comes before it.
            if (i > 0) p.fillRect(QRectF(0, top - 1, width(), 1), paint::white(0.06));
            const double left = 14;
            const double right = width() - 14;
            // 9 above and below the 24-point icon centre it in the 42-point row.
            iconOf(model_, node).paint(&p, QRect(static_cast<int>(left), static_cast<int>(top + 9), 24, 24));
            // Size and file count come from the model's overlay at paint time, unlike the total,
            // which the sheet sums once when it is built.
            const QString size = ByteFormat::string(model_.overlay().size(node));
            // The minimum of 76 keeps the file counts aligned between rows with short sizes; a
            // longer size widens its own row's column.
            const double sizeWidth = std::max(76.0, paint::textWidth(size, sizeFont));
            const QString files = countText(QStringLiteral("lens.files"), model_.overlay().fileCount(node));
            const double filesWidth = paint::textWidth(files, filesFont);
            p.setFont(sizeFont);
            p.setPen(paint::white(0.9));
            p.drawText(QRectF(right - sizeWidth, top, sizeWidth, 42), Qt::AlignRight | Qt::AlignVCenter, size);
            p.setFont(filesFont);
            p.setPen(paint::white(0.42));
            p.drawText(QRectF(right - sizeWidth - 10 - filesWidth, top, filesWidth, 42),
                       Qt::AlignLeft | Qt::AlignVCenter, files);
            const double textLeft = left + 34;
            // What is left for the name after the other columns, with 18 free before the file
            // count. At a width of 512, a size of 76 and files of 50 wide leave 296: the text runs
            // from 48 to 344 and the count starts at 362. The floor of 0 stops a narrow sheet from
            // producing a negative width.
            const double room = std::max(0.0, right - sizeWidth - 20 - filesWidth - 8 - textLeft);
            p.setFont(nameFont);
            p.setPen(paint::white(0.95));
            p.drawText(QRectF(textLeft, top + 5, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(nameFont).elidedText(fromStd(node.name()), Qt::ElideMiddle, room));
            std::string path = node.path();
            // Cuts off the last component but keeps at least the root slash: "/a/b" gives "/a",
            // and "/a" gives "/" instead of an empty string.
            std::string folder = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
            p.setFont(pathFont);
            p.setPen(paint::white(0.38));
            // The folder is shortened from the left so that its nearest parents stay readable,
            // while the name above loses its middle and keeps its extension.
            p.drawText(QRectF(textLeft, top + 23, room, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(pathFont).elidedText(PathFormat::shortPath(QString::fromStdString(folder)),
                                                          Qt::ElideLeft, room));
        }
    }

private:
    DiskLensModel& model_;
    std::vector<const DiskNode*> nodes_;
};

// The "Total" row: caption, count and the byte total glowing in the accent.
class TotalRow : public QWidget {
public:
    // The caption is a real child widget, while the count and total are painted around it. The
    // stretch keeps the caption at the left at its own width.
    TotalRow(qint64 count, std::int64_t bytes, RGB accent) : count_(count), bytes_(bytes), accent_(accent) {
        setFixedHeight(46);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        row->addWidget(new Caption(QStringLiteral("confirm.total"), paint::colour(accent_, 0.9)));
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont countFont = paint::font(11, QFont::Normal, paint::Design::monospaced);
        // Must mirror the layout's left margin and the caption's capitalised bold text, since the
        // count is painted and the layout does not know of it.
        const double captionEnd =
            14 + paint::textWidth(paint::upper(text(QStringLiteral("confirm.total"))), paint::font(10, QFont::Bold)) +
            24;
        p.setFont(countFont);
        p.setPen(paint::white(0.45));
        p.drawText(QRectF(captionEnd, 0, 160, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   countText(QStringLiteral("items.count"), count_));
        const QFont totalFont = paint::font(20, QFont::Light, paint::Design::rounded);
        const QString total = ByteFormat::string(bytes_);
        const double w = paint::textWidth(total, totalFont) + 4;
        // The total's box is measured from the right margin, so a longer figure grows to the left,
        // towards the count.
        const QRectF box(width() - 14 - w, 0, w, height());
        paint::withShadow(p, box, paint::colour(accent_, 0.7), 8, QPointF(), [&](QPainter& q) {
            q.setFont(totalFont);
            q.setPen(Qt::white);
            q.drawText(box, Qt::AlignRight | Qt::AlignVCenter, total);
        });
    }

private:
    qint64 count_;
    std::int64_t bytes_;
    RGB accent_;
};

// The rounded box around the list and the total.
class SummaryBox : public QWidget {
public:
    // Margins and spacing are zero so that rows and dividers reach the box's edges and sit
    // directly against each other.
    SummaryBox() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    void add(QWidget* widget) { static_cast<QVBoxLayout*>(layout())->addWidget(widget); }
    // Adds a one-unit placeholder at the current end of the column, so call it between the two
    // widgets it should separate.
    void divider() {
        auto* line = new QWidget;
        line->setFixedHeight(1);
        line->setAutoFillBackground(false);
        line->setAttribute(Qt::WA_StyledBackground, false);
        dividers_.push_back(line);
        add(line);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::roundedRect(rect(), 14), paint::white(0.045));
        paint::strokeInside(p, rect(), 14, paint::white(0.09), 1);
        // Reading the geometry at paint time keeps the lines in place after a resize moves the
        // children.
        for (QWidget* line : dividers_) p.fillRect(line->geometry(), paint::white(0.1));
    }

private:
    std::vector<QWidget*> dividers_;
};

QWidget* buttonRow(QuietButton* cancel, GlowButton* action) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(cancel);
    // The stretch of 1 gives the action the width that cancel does not need.
    layout->addWidget(action, 1);
    return row;
}

struct ReasonLook {
    const char* title;
    const char* symbol;
};

// Gives text keys and symbol names, not finished text; the caller looks the title up. The switch
// has no default, so a compiler that checks enums can point out a reason left unhandled, and the
// return after it still covers a value outside the enum.
ReasonLook lookOf(LensKeptReason reason) {
    switch (reason) {
    case LensKeptReason::system:
        return {"lens.refusedSystem", "gearshape.fill"};
    case LensKeptReason::protectedLocation:
        return {"lens.refusedProtected", "lock.fill"};
    case LensKeptReason::photos:
        return {"lens.refusedPhotos", "photo.fill"};
    case LensKeptReason::outside:
        return {"lens.refusedOutside", "arrow.up.right.square.fill"};
    case LensKeptReason::missing:
        return {"result.missing", "questionmark"};
    case LensKeptReason::failed:
        return {"result.other", "exclamationmark.triangle.fill"};
    }
    return {"result.other", "exclamationmark.triangle.fill"};
}

// The kept items: a divider, the short path and the reason's badge per 32-point row.
class KeptRows : public QWidget {
public:
    explicit KeptRows(std::vector<LensKeptItem> items) : items_(std::move(items)) {
        setFixedHeight(static_cast<int>(33 * items_.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont pathFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const double top = 33.0 * static_cast<double>(i);
            // Here the line opens the slot, also for the first row, where it separates the list
            // from the head. The content therefore starts at top + 1.
            p.fillRect(QRectF(0, top, width(), 1), paint::white(0.06));
            const auto look = lookOf(items_[i].reason);
            const QString title = text(QString::fromLatin1(look.title));
            const QString symbol = QString::fromLatin1(look.symbol);
            const double badge = Badge::widthFor(title, symbol);
            Badge::paint(p,
                         QRectF(width() - badge, top + 1 + (32 - Badge::fixedHeight) / 2.0, badge, Badge::fixedHeight),
                         title, paint::colour(Theme::magenta), symbol);
            // The badge is measured first and the path gets the rest, less a gap of 10, so a long
            // path is shortened before it can run under the badge.
            const double room = std::max(0.0, width() - badge - 10);
            p.setFont(pathFont);
            p.setPen(paint::white(0.85));
            p.drawText(QRectF(0, top + 1, room, 32), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(pathFont).elidedText(PathFormat::shortPath(QString::fromStdString(items_[i].url)),
                                                          Qt::ElideMiddle, room));
        }
    }

private:
    std::vector<LensKeptItem> items_;
};

class KeptBox : public QWidget {
public:
    KeptBox(std::vector<LensKeptItem> items, double listHeight) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(13, 0, 13, 0);
        column->setSpacing(0);
        auto* head = new QWidget;
        head->setFixedHeight(30);
        auto* row = new QHBoxLayout(head);
        // The caption starts at 13 + 17 = 30, past the symbol that paintEvent draws from 13 to 23.
        row->setContentsMargins(17, 0, 0, 0);
        row->addWidget(new Caption(QStringLiteral("result.title"), paint::colour(Theme::magenta, 0.9)));
        row->addStretch(1);
        // The count is turned into text now, because the items are moved into the rows two lines
        // below.
        count_ = countText(QStringLiteral("items.count"), static_cast<qint64>(items.size()));
        column->addWidget(head);
        column->addWidget(plainScrollArea(new KeptRows(std::move(items)), listHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::roundedRect(rect(), 14), paint::colour(Theme::magenta, 0.07));
        paint::strokeInside(p, rect(), 14, paint::colour(Theme::magenta, 0.45), 1);
        drawSymbol(p, QRectF(13, 10, 10, 10), QStringLiteral("hand.raised.fill"), paint::colour(Theme::magenta),
                   SymbolWeight::bold);
        const QFont font = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
        p.setFont(font);
        p.setPen(paint::white(0.45));
        // The rectangle repeats the column's side margins of 13 and the head's height of 30, which
        // lines the count up with the caption.
        p.drawText(QRectF(13, 0, width() - 26, 30), Qt::AlignRight | Qt::AlignVCenter, count_);
    }

private:
    QString count_;
};

} // namespace

PermanentNotice::PermanentNotice(QWidget* parent) : QWidget(parent) { setFixedHeight(18); }

void PermanentNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = paint::colour(Theme::magenta, 0.85);
    // The fitted line brings its own text, font and width, and the code below uses these instead
    // of the originals. The 18 held back is the symbol's 12 and a gap of 6.
    const auto line =
        paint::fit(text(QStringLiteral("lens.permanentNote")), paint::font(10.5, QFont::Medium), width() - 18, 0.7);
    const double total = 12 + line.width;
    // Centres the notice; the floor of 0 keeps the symbol visible when the line is as wide as the
    // widget.
    const double left = std::max(0.0, (width() - total) / 2);
    drawSymbol(p, QRectF(left, 3, 12, 12), QStringLiteral("exclamationmark.triangle.fill"), tint,
               SymbolWeight::semibold);
    p.setFont(line.font);
    p.setPen(tint);
    p.drawText(QRectF(left + 18, 0, line.width + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, line.text);
}

// Six rows take 258 and fit; seven would take 301, so the list stops at 260 and scrolls.
double LensConfirmSheet::listHeight(std::size_t count) { return std::min(43.0 * static_cast<double>(count), 260.0); }

LensConfirmSheet::LensConfirmSheet(QWidget* host, DiskLensModel& model, std::vector<const DiskNode*> nodes)
    : ModuleSheet(host, 540) {
    addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("lens.confirmTitle"),
                               QStringLiteral("confirm.message")),
               {});
    addSpacing(18);
    std::int64_t total = 0;
    // The sum uses the same overlay sizes as the rows, so the total matches the list as it stands
    // when the sheet opens.
    for (const auto* node : nodes) total += model.overlay().size(*node);
    listHeight_ = listHeight(nodes.size());
    // Height and count are both taken before the nodes are moved into the rows, after which the
    // vector must not be relied on.
    const auto count = static_cast<qint64>(nodes.size());
    auto* box = new SummaryBox;
    box->add(plainScrollArea(new NodeRows(model, std::move(nodes)), listHeight_));
    box->divider();
    box->add(new TotalRow(count, total, Theme::cyan));
    addContent(box, {});
    addSpacing(20);
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    auto* trash = new GlowButton(QStringLiteral("lens.trash"), QStringLiteral("tornado"));
    addContent(buttonRow(cancel, trash), {});
    addSpacing(14);
    addContent(new TrashNotice, {});
    setDefaultButton(trash);
    setCancelButton(cancel);
    // Dismissing the sheet in another way ends in the same model call as the cancel button, so the
    // pending removal does not linger.
    setOnDismiss([&model] { model.cancel(); });
    connect(cancel, &QAbstractButton::clicked, this, [&model] { model.cancel(); });
    connect(trash, &QAbstractButton::clicked, this, [&model] { model.confirm(); });
}

// The contents were counted by the caller and are not read again here, so the figures are those of
// the moment the sheet opened.
LensEmptyTrashSheet::LensEmptyTrashSheet(QWidget* host, DiskLensModel& model, TrashBin::Contents contents)
    : ModuleSheet(host, 480),
      confirm_(new GlowButton(QStringLiteral("lens.emptyTrashConfirm"), QStringLiteral("trash.fill"))) {
    addContent(new SheetHeader(QStringLiteral("trash.fill"), QStringLiteral("lens.emptyTrashTitle"),
                               QStringLiteral("lens.emptyTrashMessage")),
               {});
    addSpacing(18);
    auto* box = new SummaryBox;
    box->add(new TotalRow(contents.count, contents.bytes, Theme::magenta));
    addContent(box, {});
    addSpacing(20);
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    // Confirming needs at least one item and a Trash that could be read: a count of 3 with
    // readable false leaves the button disabled.
    confirm_->setActionEnabled(contents.count > 0 && contents.readable);
    addContent(buttonRow(cancel, confirm_), {});
    addSpacing(14);
    addContent(new PermanentNotice, {});
    setCancelButton(cancel); // no default button: Return must not delete for good
    setOnDismiss([&model] { model.cancelEmptyTrash(); });
    connect(cancel, &QAbstractButton::clicked, this, [&model] { model.cancelEmptyTrash(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this, &model] {
        // The enabled state is checked again at the click, so the deletion does not depend on the
        // button holding back its signal.
        if (confirm_->isActionEnabled()) model.confirmEmptyTrash();
    });
}

// Rows of 33 up to five: two kept items give 66, eight give 165 and scroll.
double LensResultSheet::listHeight(std::size_t count) { return std::min(33.0 * static_cast<double>(count), 165.0); }

// Works on its own copy, which the caller can fill by moving. One collator serves the whole sort,
// so the comparisons follow the same rules throughout.
std::vector<LensKeptItem> LensResultSheet::keptOrder(std::vector<LensKeptItem> items) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&](const LensKeptItem& a, const LensKeptItem& b) {
        return collator.compare(QString::fromStdString(a.url), QString::fromStdString(b.url)) < 0;
    });
    return items;
}

LensResultSheet::LensResultSheet(QWidget* host, DiskLensModel& model, LensResult result) : ModuleSheet(host, 520) {
    addContent(new FreedLine(QStringLiteral("summary.title"), ByteFormat::string(result.freed)), {});
    // With nothing kept, the box and its spacing are left out and listHeight_ remains 0.
    if (!result.kept.empty()) {
        addSpacing(12);
        listHeight_ = listHeight(result.kept.size());
        // Moving the items is fine at this point because their number has already been used for
        // the height.
        addContent(new KeptBox(keptOrder(std::move(result.kept)), listHeight_), {});
    }
    addSpacing(20);
    auto* done = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
    addContent(done, {});
    addSpacing(14);
    addContent(new TrashNotice, {});
    // Done just closes the result through the model, so Return may trigger it.
    setDefaultButton(done);
    connect(done, &QAbstractButton::clicked, this, [&model] { model.dismissResult(); });
}

} // namespace vuzavo
