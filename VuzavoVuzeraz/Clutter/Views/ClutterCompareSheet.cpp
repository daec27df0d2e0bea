/*
 * Lays the photos of one group out as fixed-size painted columns in a sideways scrolling strip,
 * between a header with the suggest control and a footer with the selected bytes. The columns hold
 * no selection of their own: clicks, Space and the buttons call the model, and painting asks the
 * model's selection for each photo's state. ClutterModel::changed leads to
 * ClutterCompareSheet::refresh, which sets the suggest control and schedules repaints. Closing
 * takes the same way, as Done and a dismissal ask the model to compare nothing. The column's
 * painting and its rect methods share one set of measures and have to change together.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterCompareSheet.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCheck.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDetailText.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPaintBox.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPhotosTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPicture.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSuggestControl.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ArrowStrip.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vuzavo {

namespace {

// Width of the picture and text alone. The widget adds the inset on both sides, 256 + 2 * 11 =
// 278, the figure sheetWidth counts per photo.
constexpr double columnWidthPoints = 256;
constexpr double columnSpacing = 10;
// Picture, name block, badges, four info rows, divider, status and keep-only, with their gaps.
constexpr double pictureHeight = columnWidthPoints * 0.75;
constexpr double nameBlock = 17 + 2 + 14;
constexpr double badgeBlock = 40;
constexpr double infoRow = 14;
constexpr double infoBlock = 4 * infoRow + 3 * 5;
constexpr double statusHeight = 28;
// Adds up to 461, whatever the photo. In paintEvent the running y leaves the status line starting
// at 388, and statusRect reaches the same 388 from the bottom as 461 - 11 - 26 - 8 - 28, so a term
// changed here must change there as well.
constexpr double columnHeight = ClutterCompareColumn::inset * 2 + pictureHeight + 8 + nameBlock + 8 + badgeBlock + 8 +
                                infoBlock + 8 + 1 + 8 + statusHeight + 8 + 26;

// Takes what follows the last slash: "/a/b.jpg" gives "b.jpg", a path without a slash comes back
// whole and one that ends in a slash gives an empty name.
QString fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// "/a/b.jpg" gives "/a". A file directly under the root and a path without a slash both give "/".
QString folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash));
}

// A focus the keyboard gave, not one back with its window.
bool keyboardFocus(QEvent* event) {
    // The type is tested first because eventFilter passes in events of every kind, and the cast
    // holds for focus events alone.
    return event->type() == QEvent::FocusIn &&
           static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason;
}

// The last line serves clutter.lastCopy; a key added to statusKey without a case here would turn
// amber too.
QColor statusColour(const QString& key) {
    if (key == QStringLiteral("clutter.viewOnly")) return paint::colour(Theme::amber, 0.95);
    if (key == QStringLiteral("clutter.toTrash")) return paint::colour(Theme::magenta);
    if (key == QStringLiteral("clutter.keep")) return paint::colour(Theme::mint);
    return paint::colour(Theme::amber);
}

} // namespace

// MARK: Column

ClutterCompareColumn::ClutterCompareColumn(ClutterModel& model, SimilarPhotoGroup group, SimilarPhoto photo,
                                           double sharpness, double width, QWidget* parent)
    : QWidget(parent), model_(model), group_(std::move(group)), photo_(std::move(photo)), sharpness_(sharpness),
      width_(width), keepOnly_(new QuietButton(QStringLiteral("clutter.keepOnly"), QStringLiteral("star"), 26, this)) {
    // The button below is placed from height(), so the fixed size has to come first.
    setFixedSize(int(width_ + 2 * inset), int(columnHeight));
    // Reached by Tab and the arrows; a click acts on what it hits and leaves no ring.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(fileName(photo_.url));
    keepOnly_->setEnabled(!photo_.isInPhotosLibrary);
    keepOnly_->setVisible(!photo_.isInPhotosLibrary); // keeps no look, but the column keeps its height
    keepOnly_->move(int(inset), int(height() - inset - 26));
    keepOnly_->resize(keepOnly_->sizeHint().width(), 26);
    connect(keepOnly_, &QAbstractButton::clicked, this, [this] { model_.keepOnly(photo_, group_); });
    // Focus that lands on the button never reaches the column's focusInEvent, so the filter has to
    // report it.
    keepOnly_->installEventFilter(this);
}

// True only for a photo that is neither chosen nor choosable, so a chosen one is never locked,
// whatever canSelect says of it.
bool ClutterCompareColumn::isLocked() const {
    const std::string key = clutterPathKey(photo_.url);
    return !model_.selection().isSelected(key) && !model_.selection().canSelect(key);
}

// The first match wins: a library photo reads as view only before its selection is asked, and a
// chosen photo is told apart before the lock is tested. The result also picks the colour in
// statusColour.
QString ClutterCompareColumn::statusKey() const {
    if (photo_.isInPhotosLibrary) return QStringLiteral("clutter.viewOnly");
    if (model_.selection().isSelected(clutterPathKey(photo_.url))) return QStringLiteral("clutter.toTrash");
    if (isLocked()) return QStringLiteral("clutter.lastCopy");
    return QStringLiteral("clutter.keep");
}

// 0.874 gives "87 %", and 0.875 gives "88 %", since std::round takes halves away from zero.
QString ClutterCompareColumn::percent(double sharpness) {
    return QString::number(static_cast<long long>(std::round(sharpness * 100))) + QStringLiteral(" %");
}

QRectF ClutterCompareColumn::pictureRect() const { return {inset, inset, width_, pictureHeight}; }

// Counted up from the bottom edge: the inset, the 26 high button, a gap of 8, then the line
// itself. The painted line and the clickable area both come from here.
QRectF ClutterCompareColumn::statusRect() const {
    return {inset, height() - inset - 26 - 8 - statusHeight, width_, statusHeight};
}

void ClutterCompareColumn::refresh() { update(); }

// Draws from top to bottom with y as the running edge, adding the same block heights that make up
// columnHeight. The status line is the exception, since it comes from statusRect.
void ClutterCompareColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    cardGlass(p, card, 16, isBest());
    paint::strokeInside(p, card, 16, paint::white(0.09), 1);
    const QRectF picture = pictureRect();
    ClutterPicture::paint(p, picture, 12, QString::fromStdString(photo_.url), 420, false, true, this);
    ClutterPhotoMarks::paint(p, picture, model_, photo_, isBest(), 12, false);
    double y = picture.bottom() + 8;
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(paint::white(0.95));
    p.drawText(QRectF(inset, y, width_, 17), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(fileName(photo_.url), Qt::ElideMiddle, width_));
    ClutterDetailText::paint(p, QRectF(inset, y + 19, width_, 14), PathFormat::shortPath(folderOf(photo_.url)),
                             Qt::ElideLeft);
    // y still marks the top of the name here, so the whole name block is added in one step.
    y += nameBlock + 8;
    if (isBest()) {
        // The badges flow in lines, as many to a line as fit, so that every reason shows.
        std::vector<std::pair<QString, QString>> badges{
            {text(QStringLiteral("clutter.bestShot")), QStringLiteral("star.fill")}};
        for (auto reason : group_.bestReasons) badges.push_back({text(clutterBestReasonKey(reason)), QString()});
        double x = inset, by = y;
        for (std::size_t i = 0; i < badges.size(); ++i) {
            const auto& [title, symbol] = badges[i];
            // A badge wider than the column is cut to it, so it still fits on a line of its own.
            const double w = std::min(Badge::widthFor(title, symbol), width_);
            // Only a line that already holds a badge breaks. With 256 to fill, badges of 120, 100
            // and 60 go as two and one, since 120 + 4 + 100 + 4 + 60 = 288.
            if (x > inset && x + w > inset + width_) {
                x = inset;
                by += Badge::fixedHeight + 4;
            }
            // Badges whose line would run below the reserved block are dropped, so that they do
            // not run into the info rows.
            if (by + Badge::fixedHeight > y + badgeBlock) break;
            Badge::paint(p, QRectF(x, by, w, Badge::fixedHeight), title,
                         i == 0 ? paint::colour(Theme::mint) : paint::white(0.7), symbol);
            x += w + 4;
        }
    }
    // Added for every photo, not just the best one, to keep the info rows level across the
    // columns.
    y += badgeBlock + 8;
    const QFont titleFont = paint::font(10.5, QFont::Normal);
    const QFont valueFont = paint::font(10.5, QFont::Medium, paint::Design::monospaced);
    // Puts the title left and the value right in the same row. The value is fitted into what the
    // title leaves, less 4 points, so that the two stay apart, and the call moves y on to the next
    // row.
    auto infoLine = [&](const QString& key, const QString& value) {
        p.setFont(titleFont);
        p.setPen(paint::secondaryText());
        const QString title = text(key);
        p.drawText(QRectF(inset, y, width_, infoRow), Qt::AlignLeft | Qt::AlignVCenter, title);
        const double room = width_ - paint::textWidth(title, titleFont) - 4;
        const auto fitted = paint::fit(value, valueFont, std::max(0.0, room), 0.8);
        p.setFont(fitted.font);
        p.setPen(paint::white(0.85));
        p.drawText(QRectF(inset, y, width_, infoRow), Qt::AlignRight | Qt::AlignVCenter, fitted.text);
        y += infoRow + 5;
    };
    infoLine(QStringLiteral("clutter.infoResolution"),
             QString::number(photo_.pixelWidth) + QStringLiteral(" \u00d7 ") + QString::number(photo_.pixelHeight));
    infoLine(QStringLiteral("clutter.infoSize"), ByteFormat::string(photo_.fileSize));
    // A photo without a capture date shows a dash, so the rows below keep their places.
    infoLine(QStringLiteral("clutter.infoDate"),
             photo_.captureDate ? ClutterFormat::moment(*photo_.captureDate) : QStringLiteral("\u2013"));
    {
        // The bar takes the space between the title and the 44 points kept for the percentage,
        // with 8 free on each side. A long title can shrink it to nothing but not below zero.
        const QString title = text(QStringLiteral("clutter.infoSharpness"));
        p.setFont(titleFont);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(inset, y, width_, infoRow), Qt::AlignLeft | Qt::AlignVCenter, title);
        const double titleWidth = paint::textWidth(title, titleFont) + 8;
        p.setFont(valueFont);
        p.setPen(paint::white(0.85));
        p.drawText(QRectF(inset + width_ - 44, y, 44, infoRow), Qt::AlignRight | Qt::AlignVCenter, percent(sharpness_));
        SizeBar::paintBar(p, QRectF(inset + titleWidth, y, std::max(0.0, width_ - titleWidth - 44 - 8), infoRow),
                          std::clamp(sharpness_, 0.0, 1.0));
        // No gap of 5 after the last row, as infoBlock counts three gaps for four rows: 3 * 19 +
        // 14 = 71.
        y += infoRow;
    }
    y += 8;
    p.fillRect(QRectF(inset, y, width_, 1), paint::white(0.07));
    // Status line.
    const QRectF status = statusRect();
    const std::string key = clutterPathKey(photo_.url);
    ClutterCheck::paint(p, QRectF(status.left(), status.center().y() - 9, 18, 18), model_, key);
    const QString statusText = statusKey();
    const bool library = photo_.isInPhotosLibrary;
    // 25 is the check's 18 and a gap of 7, which the text rect below leaves out as well.
    const auto fitted = paint::fit(text(statusText), paint::font(11.5, library ? QFont::Medium : QFont::DemiBold),
                                   status.width() - 25, library ? 0.75 : 0.7);
    p.setFont(fitted.font);
    p.setPen(statusColour(statusText));
    p.drawText(status.adjusted(25, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
    if (hasFocus()) paint::focusRing(p, card, 16, 1);
}

void ClutterCompareColumn::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out, so it alone does not make a key count as modified; Shift,
    // Control and the like still do.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Space) {
        // As a click on the picture: the model refuses what may not be chosen.
        if (!event->isAutoRepeat()) model_.toggleURL(photo_.url);
        // Repeats from a held key are accepted too: one press toggles once, and the repeats do not
        // travel on to the sheet.
        event->accept();
        return;
    }
    // The default handler ignores the key, so Qt passes it on to the parent widgets, which is how
    // Return gets to the sheet.
    QWidget::keyPressEvent(event);
}

void ClutterCompareColumn::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The callback is unset until the sheet calls setOnFocus, and an empty std::function would
    // throw when called.
    if (keyboardFocus(event) && onFocus_) onFocus_();
    update();
}

bool ClutterCompareColumn::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed here: the base class returns false, so the button still gets it.
    if (watched == keepOnly_ && keyboardFocus(event) && onFocus_) onFocus_();
    return QWidget::eventFilter(watched, event);
}

void ClutterCompareColumn::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ClutterCompareColumn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    // The status line of a library photo is no target, while its picture still passes the click to
    // the model.
    if (pictureRect().contains(at) || (!photo_.isInPhotosLibrary && statusRect().contains(at)))
        model_.toggleURL(photo_.url);
}

// MARK: Sheet

int ClutterCompareSheet::sheetWidth(std::size_t photos) {
    // One photo would need 52 + 278 = 330 and two 618, so both get 620; three need 52 + 834 + 20 =
    // 906. From four on the width stays there and the strip scrolls.
    if (photos > 3) return 906;
    const double n = static_cast<double>(photos);
    return static_cast<int>(std::max(620.0, 52 + 278 * n + columnSpacing * std::max(0.0, n - 1)));
}

// The constructor divides every sharpness by this value. The tiny lower bound keeps a group whose
// photos all have sharpness 0 from dividing 0 by 0, so they show "0 %".
double ClutterCompareSheet::largestSharpness(const SimilarPhotoGroup& group) {
    double largest = 0;
    for (const auto& photo : group.photos) largest = std::max(largest, photo.sharpness);
    return std::max(largest, std::numeric_limits<double>::denorm_min());
}

// The base class is built first, so the photo count is read before group is moved from in the
// member list. The body then fills header, strip and footer in that order, and refresh comes last
// because it uses suggest_, columns_ and footer_.
ClutterCompareSheet::ClutterCompareSheet(QWidget* host, ClutterModel& model, SimilarPhotoGroup group)
    : ModuleSheet(host, sheetWidth(group.photos.size())), model_(model), group_(std::move(group)),
      photoArrows_(new ArrowStrip(ArrowStrip::Axis::horizontal, this)),
      keepArrows_(new ArrowStrip(ArrowStrip::Axis::horizontal, this)) {
    // Header.
    const auto count = static_cast<qint64>(group_.photos.size());
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    // The callback takes count by value, as it runs at each paint, after the constructor's local
    // is gone.
    headerRow->addWidget(new ClutterPaintBox(QSize(360, 30), [count](QPainter& p, const QRectF& r) {
        const QRectF symbol(r.left(), r.center().y() - 9, 18, 18);
        drawSymbol(p, symbol, QStringLiteral("rectangle.split.2x1.fill"),
                   paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::bold);
        const QFont titleFont = paint::font(20, QFont::DemiBold, paint::Design::rounded);
        const QString title = text(QStringLiteral("clutter.compare"));
        p.setFont(titleFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(r.left() + 28, r.top(), 240, r.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        p.setFont(paint::font(11, QFont::Normal, paint::Design::monospaced));
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(r.left() + 28 + paint::textWidth(title, titleFont) + 10, r.top(), 160, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, countText(QStringLiteral("clutter.photoCount"), count));
    }));
    headerRow->addStretch(1);
    // Switching on chooses the suggested removals only; switching off clears every photo of the
    // group, also those chosen by hand.
    suggest_ = new ClutterSuggestControl(SelectionState::none, [this](bool select) {
        if (select) {
            model_.setAll(group_.suggestedRemovals, true);
        } else {
            std::vector<std::string> urls;
            for (const auto& photo : group_.photos) urls.push_back(photo.url);
            model_.setAll(urls, false);
        }
    });
    headerRow->addWidget(suggest_);
    addContent(header, {});
    addSpacing(16);

    // Columns.
    auto* strip = new QWidget;
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 2, 0, 2);
    stripRow->setSpacing(int(columnSpacing));
    stripRow->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const double largest = largestSharpness(group_);
    for (const auto& photo : group_.photos) {
        // Sharpness goes in as a share of the largest: 30 beside a largest of 40 gives 0.75.
        auto* column = new ClutterCompareColumn(model_, group_, photo, photo.sharpness / largest, columnWidthPoints);
        columns_.push_back(column);
        stripRow->addWidget(column);
        photoArrows_->add(column);
        keepArrows_->add(column->keepOnlyButton());
        // Only stored here. scroller_ is assigned after this loop, and reveal must not run before
        // that.
        column->setOnFocus([this, column] { reveal(column); });
    }
    scroller_ = new QScrollArea;
    scroller_->setFrameShape(QFrame::NoFrame);
    // The photos take the keyboard, not the strip: it scrolls to the photo that takes the focus.
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setWidget(strip);
    scroller_->setWidgetResizable(false);
    scroller_->setAutoFillBackground(false);
    scroller_->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three columns take 3 * 278 + 2 * 10 = 854, just what sheetWidth leaves beside its 52; a
    // fourth brings the strip to 1142.
    const bool scrolls = group_.photos.size() >= 4;
    // A thin light bar on the sheet's dark glass instead of the platform's wide one.
    scroller_->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 60); border-radius: 3px; min-width: 40px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }"));
    scroller_->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The scroll area does not resize its widget, so the strip has to take its size from its
    // layout, after all the columns are in.
    strip->adjustSize();
    // The 6 is the bar's height from the style sheet above, and the 4 a gap over it. A column of
    // 461 with margins of 2 above and below makes 465 without the bar and 475 with it.
    scroller_->setFixedHeight(strip->sizeHint().height() + (scrolls ? 6 + 4 : 0));
    // The photos beyond either edge, also where the sheet narrows to the window.
    cue_ = new StripCue(scroller_);
    addContent(scroller_, {});
    addSpacing(16);

    // Footer.
    footer_ = new QWidget;
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(12);
    auto* figure = new QWidget;
    figure->setMinimumWidth(150);
    auto* figureColumn = new QVBoxLayout(figure);
    figureColumn->setContentsMargins(0, 0, 0, 0);
    figureColumn->setSpacing(3);
    figureColumn->addWidget(new Caption(QStringLiteral("clutter.selected"), paint::colour(Theme::cyan, 0.9)));
    // The sum is taken at paint time, so an update is enough to show a new figure.
    figureColumn->addWidget(new ClutterPaintBox(QSize(200, 26), [this](QPainter& p, const QRectF& r) {
        p.setFont(paint::font(20, QFont::Light, paint::Design::rounded));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, ByteFormat::string(selectedBytes()));
    }));
    footerRow->addWidget(figure);
    footerRow->addStretch(1);
    auto* done = new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark"));
    done->setFixedWidth(240);
    footerRow->addWidget(done);
    addContent(footer_, {});
    setDefaultButton(done);
    setOpenedByUser();
    setOnDismiss([this] { model_.compare(nullptr); });
    connect(done, &QAbstractButton::clicked, this, [this] { model_.compare(nullptr); });
    // The sheet is the context object, so the connection ends with it and the model cannot call
    // into a deleted sheet.
    connect(&model_, &ClutterModel::changed, this, &ClutterCompareSheet::refresh);
    refresh();
}

void ClutterCompareSheet::reveal(ClutterCompareColumn* column) {
    // Half the spare width is the most margin that can be met left and right at once. In a
    // viewport of 300 a column of 278 leaves (300 - 278) / 2 = 11, before the cap of
    // stripcue::fade; a viewport narrower than the column gives 0.
    const int margin = std::clamp((scroller_->viewport()->width() - column->width()) / 2, 0, int(stripcue::fade));
    scroller_->ensureWidgetVisible(column, margin, 0);
}

// Counts only photos of this group, whatever else the selection holds; 0 when none of them is
// chosen.
std::int64_t ClutterCompareSheet::selectedBytes() const {
    std::int64_t sum = 0;
    for (const auto& photo : group_.photos) {
        if (model_.selection().isSelected(clutterPathKey(photo.url))) sum += photo.fileSize;
    }
    return sum;
}

// The columns and the figure ask the model when they paint, so only the suggest control needs its
// state handed to it.
void ClutterCompareSheet::refresh() {
    suggest_->setState(model_.selection().state(group_.suggestedRemovals));
    for (auto* column : columns_) column->refresh();
    footer_->update();
    // The footer's paint boxes are found by type, as no member points to the one with the figure.
    for (auto* child : footer_->findChildren<ClutterPaintBox*>()) child->update();
}

} // namespace vuzavo
