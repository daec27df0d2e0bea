/*
 * Lays out the panel's column and shows the model's phase in it. Three static functions turn the
 * model into headline, subline and action; refresh() copies their answers into the widgets, and
 * act() sends a click back to the model. When the panel is resized, fitTiles() shrinks tiles and
 * gaps so the column still fits. The headline is not in the layout: an event filter keeps it over
 * a placeholder that is. paintEvent() adds the glow behind scanning tiles.
 */
#include "VuzavoVuzeraz/FullCare/Views/FullCarePanel.h"

#include "VuzavoVuzeraz/Effects/Views/BrandRow.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareHeadline.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareTile.h"
#include "VuzavoVuzeraz/FullCare/Views/RescanButton.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace vuzavo {

namespace {

constexpr int inset = 22;
constexpr int tileGap = 10;
constexpr int slimTileGap = 7;
constexpr int leastTileGap = 4;
// The gaps above the brand row, below it and above the tiles: full and in a short panel.
struct GapHeight {
    // The column starts out with the full height, and fitTiles() may take it down as far as the
    // least.
    int full;
    int least;
};
constexpr std::array<GapHeight, 3> headGapHeights{{{30, 16}, {24, 12}, {10, 6}}};

// Gap `index`'s full height; a roomy column of few tiles sets them further below the headline.
int fullHeadGap(std::size_t index, bool compact) { return index == 2 && !compact ? 16 : headGapHeights[index].full; }

} // namespace

QString FullCarePanel::headline(const FullCareModel& model) {
    switch (model.phase()) {
    case FullCarePhase::ready:
        return text(QStringLiteral("fullcare.headlineReady"));
    case FullCarePhase::scanning:
        return text(QStringLiteral("headline.scanning"));
    case FullCarePhase::result:
        // The order matters: nothing found at all comes first, then bytes that are safe to clean,
        // and what remains is a find with no safe bytes, which calls for a review.
        if (!model.foundSomething()) return text(QStringLiteral("headline.nothing"));
        if (model.safeBytes() > 0)
            return text(QStringLiteral("fullcare.headlineResult"), {ByteFormat::string(model.safeBytes())});
        return text(QStringLiteral("fullcare.headlineReview"));
    case FullCarePhase::running:
        return text(QStringLiteral("headline.cleaning"));
    case FullCarePhase::done:
        return text(QStringLiteral("headline.clean"));
    }
    // None of the five phases gets here. Leaving out a default case lets the compiler warn when a
    // new phase has no text.
    return {};
}

QString FullCarePanel::subline(const FullCareModel& model) {
    switch (model.phase()) {
    case FullCarePhase::ready:
    case FullCarePhase::result:
        return {};
    case FullCarePhase::scanning: {
        // Each contributor adds its isFinished() as 0 or 1, so two finished out of five read as 2
        // and 5 in the progress text.
        int finished = 0;
        for (const FullCareContributor* contributor : model.contributors())
            finished += model.state(contributor->fullCareModule()).isFinished();
        return text(QStringLiteral("fullcare.progress"),
                    {QLocale().toString(finished), QLocale().toString(int(model.contributors().size()))});
    }
    case FullCarePhase::running:
        return text(QStringLiteral("subline.cleaning"));
    case FullCarePhase::done:
        if (model.failed() < 1) return text(QStringLiteral("subline.clean"));
        return countText(QStringLiteral("result.failed"), model.failed());
    }
    return {};
}

FullCarePanel::Action FullCarePanel::action(const FullCareModel& model) {
    const QString rescan = QStringLiteral("button.rescan");
    const QString arrow = QStringLiteral("arrow.counterclockwise");
    switch (model.phase()) {
    case FullCarePhase::ready:
        return {QStringLiteral("button.scan"), QStringLiteral("scope")};
    case FullCarePhase::scanning:
        return {QStringLiteral("button.scanning"), QStringLiteral("dot.radiowaves.left.and.right"), true};
    case FullCarePhase::result:
        // act() repeats this threshold of one safe byte. Change both together, or the button would
        // offer a run and start a scan instead.
        if (model.safeBytes() >= 1) return {QStringLiteral("fullcare.run"), QStringLiteral("sparkles"), false, true};
        return {rescan, arrow};
    case FullCarePhase::running:
        return {QStringLiteral("button.cleaning"), QStringLiteral("tornado"), true};
    case FullCarePhase::done:
        return {rescan, arrow};
    }
    return {};
}

// The button, the rescan button and the headline are made ahead of the column's other widgets; the
// body then places the buttons and sets stacking and tab order by hand, since both would otherwise
// follow the order of creation.
FullCarePanel::FullCarePanel(FullCareModel& model, VoicePlayer* voice, QWidget* parent)
    : QWidget(parent), model_(model), headlineArea_(new QWidget(this)), button_(new GlowButton(action(model).titleKey, action(model).symbol, this)),
      rescan_(new RescanButton(this)), headline_(new FullCareHeadline(this)) {
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, 0, inset, 0);
    column->setSpacing(0);
    column->addItem(headGaps_[0] = new QSpacerItem(0, fullHeadGap(0, false)));
    column->addWidget(new BrandRow(voice, this));
    column->addItem(headGaps_[1] = new QSpacerItem(0, fullHeadGap(1, false)));
    column->addWidget(new Caption(QStringLiteral("module.fullCare"), paint::colour(Theme::cyan, 0.85), this),
                      0, Qt::AlignLeft);
    column->addSpacing(6);
    // The headline lies over this place, reaching beyond it by its slide.
    headlineArea_->setFixedHeight(FullCareHeadline::headlineHeight + 4 + FullCareHeadline::sublineHeight);
    headlineArea_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The area gets its place from the layout, and its move and resize events are the cue for
    // eventFilter() to put the headline there.
    headlineArea_->installEventFilter(this);
    column->addWidget(headlineArea_);

    // More than four contributors switch all tiles to the compact form, with gaps of 7 instead of
    // 10 and 10 instead of 16 above them. This is settled here once, as are the tiles themselves.
    const bool compact = model_.contributors().size() > 4;
    column->addItem(headGaps_[2] = new QSpacerItem(0, fullHeadGap(2, compact)));
    tileColumn_ = new QVBoxLayout;
    tileColumn_->setSpacing(compact ? slimTileGap : tileGap);
    for (FullCareContributor* contributor : model_.contributors()) {
        auto* tile = new FullCareTile(model_, *contributor, compact, this);
        tileColumn_->addWidget(tile);
        tiles_.push_back(tile);
    }
    column->addLayout(tileColumn_);
    column->addStretch(1);
    column->addSpacing(10);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addWidget(rescan_, 0, Qt::AlignVCenter);
    actions->addWidget(button_, 1);
    column->addLayout(actions);
    column->addSpacing(10);
    column->addWidget(new TrashNotice(this));
    column->addSpacing(18);

    // The tiles and the caption were made later and would lie above the headline, which reaches 10
    // into its neighbours during a slide.
    headline_->raise();
    // Tab follows the drawing: the tiles' buttons, then "Scan Again" and the main button to its
    // right (both were made before the column above them).
    if (!tiles_.empty()) setTabOrder(tiles_.back()->reviewButton(), rescan_);
    setTabOrder(rescan_, button_);
    connect(button_, &QAbstractButton::clicked, this, &FullCarePanel::act);
    connect(rescan_, &QAbstractButton::clicked, this, [this] { model_.startScan(); });
    refresh();
}

// Does what action() announces for the phase. While a scan or a run is under way a click does
// nothing.
void FullCarePanel::act() {
    switch (model_.phase()) {
    case FullCarePhase::ready:
    case FullCarePhase::done:
        model_.startScan();
        break;
    case FullCarePhase::result:
        if (model_.safeBytes() >= 1) {
            model_.requestRun();
        } else {
            model_.startScan();
        }
        break;
    case FullCarePhase::scanning:
    case FullCarePhase::running:
        break;
    }
}

// Brings tiles, button and texts in line with the model. The constructor calls it once; a later
// change in the model shows here when it is called again.
void FullCarePanel::refresh() {
    for (FullCareTile* tile : tiles_) tile->refresh();
    const Action a = action(model_);
    button_->setTitleKey(a.titleKey);
    button_->setSymbol(a.symbol);
    button_->setBusy(a.busy);
    rescan_->setVisible(a.rescanBeside);
    // The phase's number serves as the headline's identity, so a new phase slides while a new byte
    // count within one phase rolls.
    headline_->setTexts(int(model_.phase()), headline(model_), subline(model_));
}

QString FullCarePanel::shownHeadline() const { return headline_->headline(); }
QString FullCarePanel::shownSubline() const { return headline_->subline(); }

void FullCarePanel::resizeEvent(QResizeEvent* event) {
    fitTiles();
    QWidget::resizeEvent(event);
}

// Works out how much taller the full-size column is than the panel and takes that deficit first
// from the tiles and their gaps, then from the three head gaps. It starts from the full sizes each
// time, so a panel that grows again gets them back.
void FullCarePanel::fitTiles() {
    if (tiles_.empty()) return;
    const int n = int(tiles_.size());
    const bool compact = tiles_.front()->isCompact();
    const int fullHeight = FullCareTile::heightFor(compact);
    const int leastHeight = FullCareTile::leastHeightFor(compact);
    const int fullGap = compact ? slimTileGap : tileGap;
    // Gaps lie between tiles, one fewer than there are tiles: four tiles of 50 with gaps of 10
    // span 4 × 50 + 3 × 10 = 230.
    auto span = [n](int height, int gap) { return n * height + (n - 1) * gap; };
    std::array<int, 3> fullGaps{};
    for (std::size_t i = 0; i < headGaps_.size(); ++i) fullGaps[i] = fullHeadGap(i, compact);
    const int fullGapsSum = fullGaps[0] + fullGaps[1] + fullGaps[2];
    // What the rest of the column needs, from its items' own size hints (the column adds no
    // spacing of its own), and the tiles and gaps that give way at their full size.
    QLayout* column = layout();
    const QMargins margins = column->contentsMargins();
    int rest = margins.top() + margins.bottom();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        // The tile column and the three head gaps are left out of the rest, because they are added
        // below at full size; counting their present size too would count them twice.
        const bool givesWay = item->layout() == tileColumn_ ||
                              std::find(headGaps_.begin(), headGaps_.end(), item->spacerItem()) != headGaps_.end();
        if (!givesWay) rest += item->minimumSize().height();
    }
    const int needed = rest + span(fullHeight, fullGap) + fullGapsSum;
    int deficit = std::max(0, needed - height());

    // The tiles and the gaps between them give way first, together and in proportion, so the
    // column keeps its rhythm; then the gaps over the brand row and the tiles.
    const int tilesFull = span(fullHeight, fullGap);
    const int tilesLeast = span(leastHeight, leastTileGap);
    // The share of their spare room the tiles may keep: 1 with no deficit, 0 once the deficit uses
    // up all they can give.
    const double keep = std::clamp(double(tilesFull - deficit - tilesLeast) / double(tilesFull - tilesLeast), 0.0, 1.0);
    // Rounding down here and for the gap means the tiles never take more room than their share
    // allows.
    const int tileHeight = leastHeight + int(std::floor(keep * (fullHeight - leastHeight)));
    const int gap = leastTileGap + int(std::floor(keep * (fullGap - leastTileGap)));
    // Whatever the tiles could not free is left for the head gaps. Rounding down may free a little
    // too much, hence the floor at 0.
    deficit = std::max(0, deficit - (tilesFull - span(tileHeight, gap)));
    tileColumn_->setSpacing(gap);
    for (FullCareTile* tile : tiles_) tile->setFixedHeight(tileHeight);
    int give = 0;
    for (std::size_t i = 0; i < headGaps_.size(); ++i) give += fullGaps[i] - headGapHeights[i].least;
    for (std::size_t i = 0; i < headGaps_.size(); ++i) {
        const int most = fullGaps[i] - headGapHeights[i].least;
        // Each gap gives in proportion to what it can spare. Compact gaps can spare 14, 12 and 4,
        // so a deficit of 10 takes 5, 4 and 2: rounding up covers the whole deficit, and the
        // minimum keeps a gap from going below its least.
        const int taken = std::min(most, int(std::ceil(double(deficit) * most / std::max(1, give))));
        headGaps_[i]->changeSize(0, fullGaps[i] - taken);
    }
    // A spacer's changeSize() has no effect on a layout that has already measured it until the
    // layout is invalidated.
    column->invalidate();
}

bool FullCarePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == headlineArea_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const int slide = FullCareHeadline::slide;
        // The area is 38 + 4 + 18 = 60 high; with the slide of 10 above and below it becomes the
        // 80 the headline is fixed at.
        headline_->setGeometry(headlineArea_->geometry().adjusted(0, -slide, 0, slide));
    }
    return QWidget::eventFilter(watched, event);
}

void FullCarePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A scanning tile's glow in its tint, outside its edge (the tile cannot draw beyond itself).
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const FullCareTile* tile = tiles_[i];
        const double level = tile->scanLevel();
        // Written as a negated test so that a level that is not a number is skipped as well.
        if (!(level > 0) || !tile->isVisible()) continue;
        QImage& glow = glows_[tile];
        // The glow is larger than its tile by the blur's margin on each side, so comparing against
        // that size tells whether the tile was resized since. The level is applied as opacity
        // below, which lets one picture serve a whole pulse.
        if (glow.isNull() || glow.size() != tile->size() + QSize(2, 2) * paint::margin(12)) {
            QImage mask(tile->size(), QImage::Format_ARGB32_Premultiplied);
            mask.fill(Qt::transparent);
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.fillPath(paint::roundedRect(QRectF(mask.rect()).adjusted(0.5, 0.5, -0.5, -0.5), tile->cornerRadius()),
                       Qt::black);
            m.end();
            glow = paint::blurredShadow(mask, paint::colour(tile->contributor().fullCareTint(), 0.35), 12);
        }
        painter.setOpacity(level);
        // Moved back by the margin, the picture's inner part lies exactly under the tile. The
        // panel paints before its children, so the glow stays behind them.
        painter.drawImage(QPointF(tile->pos()) - QPointF(paint::margin(12), paint::margin(12)), glow);
        painter.setOpacity(1);
    }
}

} // namespace vuzavo
