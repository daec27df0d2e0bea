/*
 * Turns the clutter model's state into a column of live readouts and passes the user's choices
 * back to it. Everything hangs on one signal: ClutterModel::changed runs the panel's refresh,
 * which derives phase, headline, caption and detail afresh and then refreshes each tile. Panel and
 * tiles keep a record of what they last showed, repaint when it differs, and read the model again
 * while painting. Clicks just call the model, so their visible effect comes back by way of that
 * signal. Resizing is a separate path that trades the swirl's size for room.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterSidePanel.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPaintBox.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterTabLook.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Effects/Views/EyeReadout.h"
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ArrowStrip.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vuzavo {

namespace {

constexpr int swirlSize = 228; // the headline's swirl, in points
constexpr int figureBoxWidth = 112;
constexpr int figureBoxHeight = 62;
constexpr int leastSwirlSize = 110; // in a short window
constexpr int actionSpacing = 8;    // between the actions row's buttons

// Keeps a widget in the layout but invisible.
void setTransparent(QWidget* widget, bool transparent) {
    // The widget owns its graphics effect, and installing a new one deletes the old, so an effect
    // from an earlier call is reused.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(transparent ? 0.0 : 1.0);
    // A widget at zero opacity still receives clicks, so the mouse has to be let through
    // separately; this covers its children too.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
}

} // namespace

// MARK: Tile

ClutterTabTile::ClutterTabTile(ClutterModel& model, ClutterTab tab, QWidget* parent)
    : QAbstractButton(parent), model_(model), tab_(tab), bar_(new SizeBar(0, false, this)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(fixedHeight);
    setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
    setAccessibleName(vuzavo::text(ClutterTabLook::of(tab).titleKey));
    connect(this, &QAbstractButton::clicked, this, [this] { model_.show(tab_); });
    refresh();
}

bool ClutterTabTile::isCurrent() const { return model_.tab() == tab_; }

QString ClutterTabTile::countText() const {
    return vuzavo::countText(ClutterTabLook::of(tab_).countKey, model_.count(tab_));
}

// The line under the figure says when the files take much less than it.
QString ClutterTabTile::figureText() const { return ByteFormat::string(model_.lengths(tab_)); }

// Tries the texts from fullest to shortest: count with disk use, disk use alone, then the count.
// Without a room the full text is returned unmeasured. The count may itself be too wide, which is
// why paintEvent still elides the result.
QString ClutterTabTile::stateText(std::optional<std::pair<QFont, double>> room) const {
    const QString taken = ClutterFormat::onDisk(model_.lengths(tab_), model_.bytes(tab_));
    if (taken.isEmpty()) return countText();
    const QString both = countText() + QStringLiteral(" · ") + taken;
    // In a narrow tile what the files take outranks their count, which the header repeats.
    if (!room || paint::textWidth(both, room->first) <= room->second) return both;
    return paint::textWidth(taken, room->first) <= room->second ? taken : countText();
}

QSize ClutterTabTile::sizeHint() const { return {ClutterSidePanel::leastPanelWidth - 40, fixedHeight}; }

void ClutterTabTile::refresh() {
    const ClutterTabState state = model_.state(tab_);
    const bool scanning = state.kind == ClutterTabState::Kind::scanning;
    bar_->setVisible(scanning);
    if (scanning) {
        const auto& progress = state.progress;
        // A scan whose total is not known yet reports 0, which would divide by zero; the bar then
        // stands empty. With 3 of 12 done it shows 0.25.
        bar_->setFraction(progress.total >= 1 ? double(progress.done) / double(progress.total) : 0.0);
        bar_->setShimmering(!Motion::reduced());
    }
    // The key stands for what paintEvent reads from the model outside a scan. The byte figure is
    // not in it, so a new figure repaints the tile when the lists version or the count moves with
    // it. Anything further that the tile paints from the model needs a field here. Hovering is
    // left out because its handlers call update themselves.
    Shown now{model_.listsVersion(), static_cast<int>(state.kind), isCurrent(), model_.count(tab_)};
    // During a scan the tile repaints on each refresh. The scanning kind is stored as well, so the
    // first refresh after the scan differs from it and brings in the figure and the state line.
    if (!scanning && shown_ == now) return;
    shown_ = std::move(now);
    update();
}

// The bar takes the place of the state line: the same left edge as the text (12 + 22 + 10 = 44)
// and the same top and height (29 and 12) as in paintEvent. Change them together.
void ClutterTabTile::resizeEvent(QResizeEvent*) { bar_->setGeometry(12 + 22 + 10, 29, 110, 12); }

void ClutterTabTile::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void ClutterTabTile::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void ClutterTabTile::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void ClutterTabTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    const bool current = isCurrent();
    cardGlass(p, card, 12, current || hovering_);
    if (current) {
        paint::strokeInside(p, card, 12, paint::gradient(Theme::spectrumLine(), card, 0.9), 1);
    } else {
        paint::strokeInside(p, card, 12, paint::white(0.09), 1);
    }
    const ClutterTabLook look = ClutterTabLook::of(tab_);
    // The 14-point symbol is centred in a 22-point column that starts at 12, so it begins at 16
    // and the text at 44.
    const QRectF symbol(12 + (22 - 14) / 2.0, card.center().y() - 7, 14, 14);
    drawSymbol(p, symbol, look.symbol, paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::semibold);

    const ClutterTabState state = model_.state(tab_);
    const double left = 12 + 22 + 10;
    const double right = card.right() - 12;
    const QString titleText = vuzavo::text(look.titleKey);
    const QFont titleFont = paint::font(12.5, current ? QFont::DemiBold : QFont::Medium);
    constexpr double titleLeast = 0.75;
    double titleRight = right, lineRight = right;
    // A figure is drawn for a ready tab alone; in the other states the title has the whole width
    // up to the right inset.
    if (state.kind == ClutterTabState::Kind::ready) {
        const std::int64_t bytes = model_.lengths(tab_);
        const QFont bytesFont = paint::font(13, QFont::Medium, paint::Design::monospaced);
        const QString value = figureText();
        const double w = paint::textWidth(value, bytesFont) + 2;
        // A long figure (tens of gigabytes) would cut the title short: it then stands on the
        // count's line, whose few characters leave it room.
        const bool beside = paint::textWidth(titleText, titleFont) * titleLeast <= right - w - 6 - left;
        // In a tile 210 wide the text runs from 44 to 198. A title of 100 may shrink to 75: beside
        // a figure of 60 it has 198 - 60 - 6 - 44 = 88 and stays, beside one of 80 it has 68 and
        // the figure moves down. The lower box is centred at 35, the middle of the state line.
        p.setFont(bytesFont);
        p.setPen(bytes < 1 ? paint::secondaryText() : paint::colour(Theme::cyan));
        const QRectF at = beside ? QRectF(right - w, 0, w, card.height()) : QRectF(right - w, 25, w, 20);
        p.drawText(at, Qt::AlignRight | Qt::AlignVCenter, value);
        (beside ? titleRight : lineRight) -= w + 6;
    }
    const auto title = paint::fit(titleText, titleFont, std::max(0.0, titleRight - left), titleLeast);
    p.setFont(title.font);
    p.setPen(paint::white(current ? 0.96 : 0.75));
    p.drawText(QRectF(left, 8, titleRight - left, 17), Qt::AlignLeft | Qt::AlignVCenter, title.text);
    const QFont stateFont = paint::font(9.5, QFont::Normal, paint::Design::monospaced);
    const QRectF line(left, 29, std::max(0.0, lineRight - left), 12);
    switch (state.kind) {
    case ClutterTabState::Kind::idle:
    case ClutterTabState::Kind::waiting:
        p.setFont(stateFont);
        p.setPen(paint::secondaryText());
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u2013"));
        break;
    case ClutterTabState::Kind::scanning:
        break; // the size bar
    case ClutterTabState::Kind::ready:
        p.setFont(stateFont);
        p.setPen(paint::secondaryText());
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   paint::elide(stateText(std::pair{stateFont, line.width()}), stateFont, line.width()));
        break;
    }
    if (hasFocus()) paint::focusRing(p, card, 12, 2);
}

// MARK: Panel

ClutterSidePanel::ClutterSidePanel(ClutterModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      rescan_(new QuietButton(QStringLiteral("button.rescan"), QStringLiteral("arrow.counterclockwise"), 30)),
      clear_(new QuietButton(QStringLiteral("selection.none"), QStringLiteral("xmark"), 30)),
      trash_(new GlowButton(QStringLiteral("clutter.moveToTrash"), QStringLiteral("tornado"))) {
    // Its ground is opaque (paint::sidePanel): what repaints in it never repaints the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumWidth(leastPanelWidth);
    setMaximumWidth(panelWidth);
    figure_ = new ClutterPaintBox(QSize(figureBoxWidth, figureBoxHeight), [this](QPainter& p, const QRectF& r) {
        // The number stays inside the swirl's eye: it shrinks as far as it must, never cut.
        // In a small swirl number and unit shrink together (the unit only as far as it stays
        // readable) and stand centred in the eye, not over the ring.
        const double side = swirl_ ? swirl_->width() : swirlSize;
        // Number and unit are first measured at full size, and the scales that come back are
        // applied to the real fonts: at a scale of 0.5 the number is set at 16. The number is then
        // fitted once more to the narrower of the box and the eye's room.
        const QFont full = paint::font(32, QFont::Light, paint::Design::rounded);
        QFont fullUnit = paint::font(11, QFont::DemiBold, paint::Design::monospaced);
        fullUnit.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        const EyeReadout eye =
            EyeReadout::in(QSizeF(side, side), r, 40, 2, 18, paint::textWidth(headlineNumber(), full),
                           paint::textWidth(headlineUnit(), fullUnit));
        const auto number =
            paint::fit(headlineNumber(), paint::font(32 * eye.scale, QFont::Light, paint::Design::rounded),
                       std::min(r.width(), eye.room), 0);
        // The figures stand over the swirl, which repaints under them every frame: kept by what they show.
        paint::withShadow(p, eye.number, paint::colour(Theme::cyan, 0.8), 12, QPointF(),
                          number.text + QLatin1Char('|') + number.font.key(), [&](QPainter& q) {
                              q.setFont(number.font);
                              q.setPen(Qt::white);
                              q.drawText(eye.number, Qt::AlignCenter, number.text);
                          });
        QFont unitFont = paint::font(11 * eye.unitScale, QFont::DemiBold, paint::Design::monospaced);
        // The letter spacing is an absolute distance, so it must be scaled by hand or a small unit
        // would be spread too wide.
        unitFont.setLetterSpacing(QFont::AbsoluteSpacing, 3 * eye.unitScale);
        // Past the smallest eye's middle, the unit reaches the ring: a dark halo keeps it readable there.
        const bool overRing = eye.unitOverRing || paint::textWidth(headlineUnit(), unitFont) > eye.room;
        paint::withShadow(p, eye.unit, overRing ? QColor(0, 0, 0, 230) : QColor(0, 0, 0, 0), 4, QPointF(),
                          headlineUnit() + QLatin1Char('|') + unitFont.key(), [&](QPainter& q) {
                              q.setFont(unitFont);
                              q.setPen(paint::white(overRing ? 0.85 : 0.6));
                              q.drawText(eye.unit, Qt::AlignCenter, headlineUnit());
                          });
    });
    // The swirl takes the figure as an argument, so the figure has to be created first.
    swirl_ = new MiniDaziru(ScanPhase::ready, swirlSize, figure_);
    caption_ = new ClutterPaintBox(QSize(leastPanelWidth - 40, 16), [this](QPainter& p, const QRectF& r) {
        p.setFont(paint::font(10, QFont::Bold));
        p.setPen(paint::colour(Theme::cyan, 0.85));
        p.drawText(r, Qt::AlignCenter, paint::upper(text(captionKey())));
    });
    detail_ = new ClutterPaintBox(QSize(leastPanelWidth - 40, 16), [this](QPainter& p, const QRectF& r) {
        // With nothing selected the box stays blank but keeps its 16 points, so the tiles below do
        // not shift when a selection starts.
        if (!!model_.selection().isEmpty()) return;
        const auto line =
            paint::fit(detailLine(), paint::font(11, QFont::Normal, paint::Design::monospaced), r.width(), 0.7);
        p.setFont(line.font);
        p.setPen(paint::secondaryText());
        p.drawText(r, Qt::AlignCenter, line.text);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(0);
    column->addWidget(swirl_, 0, Qt::AlignHCenter);
    column->addSpacing(-6);
    column->addWidget(caption_, 0, Qt::AlignHCenter);
    column->addSpacing(5);
    column->addWidget(detail_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* arrows = new ArrowStrip(ArrowStrip::Axis::vertical, this);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        if (i > 0) column->addSpacing(7);
        // A tile's position here is also its index in tile(), which casts the tab to a number. The
        // order of kAllClutterTabs must therefore match the values of the enum.
        tiles_[i] = new ClutterTabTile(model_, kAllClutterTabs[i]);
        column->addWidget(tiles_[i]);
        arrows->add(tiles_[i]);
    }
    column->addStretch(1);
    column->addSpacing(10);
    actions_ = new QWidget;
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(actionSpacing);
    row->addStretch(1);
    row->addWidget(rescan_);
    row->addWidget(clear_);
    row->addStretch(1);
    column->addWidget(actions_);
    column->addSpacing(10);
    column->addWidget(trash_);
    column->addSpacing(10);
    column->addWidget(new TrashNotice);

    connect(rescan_, &QAbstractButton::clicked, this, [this] { model_.scan(true); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearSelection(); });
    connect(trash_, &QAbstractButton::clicked, this, [this] { model_.requestRemoval(); });
    connect(&model_, &ClutterModel::changed, this, &ClutterSidePanel::refresh);
    // Nothing has been signalled yet, so the first state of the texts, tiles and buttons is set by
    // hand.
    refresh();
}

// At 1100 points 420 are left over and the panel takes its full 340; at 980 it takes 300; at 900
// only 220 remain and it stops at 250.
int ClutterSidePanel::widthFor(int screenWidth) {
    // The lists want about 680 points (a row with its name, badges, dates and size) before the
    // panel narrows from its full width.
    return std::clamp(screenWidth - 680, int(leastPanelWidth), int(panelWidth));
}

// The order of the tests decides when several conditions hold at once: a run outranks a scan or
// photo search still going on.
ScanPhase ClutterSidePanel::phase() const {
    if (model_.run()) return ScanPhase::cleaning;
    if (!model_.hasStarted()) return ScanPhase::ready;
    if (model_.isScanning() || model_.isSearchingPhotos()) return ScanPhase::scanning;
    return ScanPhase::done;
}

// Must choose between selection and reclaimable bytes exactly as headlineUnit and captionKey do,
// or the number would stand beside a unit or caption that belongs to the other figure.
QString ClutterSidePanel::headlineNumber() const {
    const bool selected = !model_.selection().isEmpty();
    return ByteFormat::parts(selected ? model_.selection().bytes() : model_.reclaimableBytes()).number;
}

QString ClutterSidePanel::headlineUnit() const {
    const bool selected = !model_.selection().isEmpty();
    return ByteFormat::parts(selected ? model_.selection().bytes() : model_.reclaimableBytes()).unit;
}

QString ClutterSidePanel::captionKey() const {
    return !model_.selection().isEmpty() ? QStringLiteral("clutter.selected") : QStringLiteral("clutter.found");
}

QString ClutterSidePanel::detailLine() const {
    return text(QStringLiteral("detail.selected"),
                {ByteFormat::string(model_.selection().bytes()), ByteFormat::string(model_.reclaimableBytes())});
}

ClutterTabTile* ClutterSidePanel::tile(ClutterTab tab) const { return tiles_[static_cast<std::size_t>(tab)]; }

void ClutterSidePanel::refresh() {
    const bool hasSelection = !model_.selection().isEmpty();
    swirl_->setPhase(phase());
    // The figure holds the swirl: repainted only when what it says changed.
    auto repaintIf = [](QString& shown, QString now, QWidget* box) {
        // The strings start out empty, so the first refresh repaints whichever box has something
        // to say. Clearing the selection turns the detail into an empty string, which differs from
        // the old line and so wipes it.
        if (now == shown) return;
        shown = std::move(now);
        box->update();
    };
    repaintIf(shownFigure_, headlineNumber() + QLatin1Char(' ') + headlineUnit(), figure_);
    repaintIf(shownCaption_, captionKey(), caption_);
    repaintIf(shownDetail_, hasSelection ? detailLine() : QString(), detail_);
    for (auto* tile : tiles_) tile->refresh();
    // Before the first scan the row is invisible yet keeps its height, so nothing moves when it
    // appears.
    setTransparent(actions_, !model_.hasStarted());
    rescan_->setEnabled(!model_.isScanning() && !model_.isBusy());
    // A hidden button leaves the layout; the stretches on both sides then centre the rescan button
    // alone.
    clear_->setVisible(hasSelection);
    const bool running = model_.run().has_value();
    trash_->setTitleKey(running ? QStringLiteral("button.cleaning") : QStringLiteral("clutter.moveToTrash"));
    trash_->setBusy(running);
    trash_->setActionEnabled(hasSelection && !model_.isScanning());
}

void ClutterSidePanel::paintEvent(QPaintEvent*) {
    // The widget is declared opaque, so Qt does not clear behind it: this has to cover the whole
    // rectangle, or old pixels would remain.
    QPainter p(this);
    paint::sidePanel(p, QRectF(rect()));
}

void ClutterSidePanel::resizeEvent(QResizeEvent* event) {
    // A narrow panel has no room for both titles in the actions row: "Select None" shows its
    // symbol alone there (its title as its tooltip), as the selection bars' clear buttons do.
    const QMargins insets = layout()->contentsMargins();
    // The clear button is measured from its title and symbol, not from its current size hint, so
    // the decision does not depend on whether it shows its title at the moment.
    const int both = rescan_->sizeHint().width() + actionSpacing +
                     int(QuietButton::widthFor(clear_->titleKey(), clear_->symbol(), clear_->buttonHeight()));
    clear_->setSymbolOnly(both > width() - insets.left() - insets.right());
    // A short window takes its room from the swirl first; the tiles and buttons keep their size.
    const int others = layout()->minimumSize().height() - swirl_->height();
    const int widest = std::min(swirlSize, width() - 40); // inside the column's insets
    // If the layout needs 700 with a swirl of 228, the rest takes 472, and a height of 640 leaves
    // a swirl of 168. The clamp needs its upper bound to be no less than 110; the minimum width of
    // 250 ensures that with 210.
    const int side = std::clamp(height() - others, leastSwirlSize, widest);
    if (side != swirl_->height()) {
        swirl_->setFixedSize(side, side);
        // The figure's box stays inside a swirl narrower than it.
        static_cast<ClutterPaintBox*>(figure_)->setBoxSize(QSize(std::min(figureBoxWidth, side), figureBoxHeight));
        // The figure's text has not changed, so refresh would not repaint it, but its fonts depend
        // on the swirl's width.
        figure_->update();
    }
    QWidget::resizeEvent(event);
}

} // namespace vuzavo
