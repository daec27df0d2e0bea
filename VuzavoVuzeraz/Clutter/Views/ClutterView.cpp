/*
 * Draws the clutter screen from the state held in a ClutterModel. The model's changed signal leads
 * to ClutterView::refresh, which picks one body for the current tab's state (start, progress or
 * the tab's own list), updates the header, lays everything out and then brings the sheets above it
 * in line with the model. User actions travel the other way: the header's controls, the scan
 * button and the first showing call the model and leave the display to the next refresh. The
 * header and the start screen keep no copy of the model's values, while the progress screen is
 * handed its values with each refresh.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterView.h"

#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCompareSheet.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDownloadsTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterDuplicatesTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterLargeTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPaintBox.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPhotosTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSheets.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSidePanel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSuggestControl.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterTabLook.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/AccessBanner.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

namespace {

// Margins of the header inside the content area, in pixels; place() also starts the body right
// below the header, so a larger top margin moves both down.
constexpr int headerTop = 28;
constexpr int headerSide = 24;

// The symbol of a tab painted with the spectrum and a cyan glow.
void glowingSymbol(QPainter& p, const QRectF& box, const QString& symbol, double glowOpacity, double glowRadius) {
    // The empty offset centres the shadow behind the symbol, so it reads as a glow on all sides
    // and not as a drop shadow.
    paint::withShadow(p, box, paint::colour(Theme::cyan, glowOpacity), glowRadius, QPointF(), [&](QPainter& q) {
        drawSymbol(q, box, symbol, paint::gradient(Theme::spectrumDiagonal(), box), SymbolWeight::semibold);
    });
}

} // namespace

// MARK: Header

ClutterHeader::ClutterHeader(ClutterModel& model, QWidget* parent)
    : QWidget(parent), model_(model), selectAll_(new SelectAllControl(SelectionState::none, this)),
      suggest_(new ClutterSuggestControl(
          SelectionState::none, [this](bool select) { act(select); }, this)) {
    setFixedHeight(fixedHeight);
    connect(selectAll_, &SelectAllControl::selectAll, this, [this](bool select) { act(select); });
    refresh();
}

// Shared by both controls. The tab is asked for at the click, so one pair of controls serves
// whichever tab is current.
void ClutterHeader::act(bool select) { model_.setAllShown(model_.tab(), select); }

// refresh() and paintEvent() both ask this, so the room left for a control and a count in the
// painting agrees with whether a control is shown.
bool ClutterHeader::showsControl() const {
    return model_.state(model_.tab()).kind == ClutterTabState::Kind::ready && model_.count(model_.tab()) > 0;
}

// The large and downloads tabs count the rows now visible, the other two use the model's own
// count. The call at the end needs its namespace, because this method's name hides the free
// function.
QString ClutterHeader::countText() const {
    const ClutterTab tab = model_.tab();
    std::int64_t shown = model_.count(tab);
    if (tab == ClutterTab::large) shown = static_cast<std::int64_t>(model_.visibleLarge().size());
    if (tab == ClutterTab::downloads) shown = static_cast<std::int64_t>(model_.visibleDownloads().size());
    return vuzavo::countText(ClutterTabLook::of(tab).countKey, shown);
}

// At most one of the two controls is shown: select-all for the plain lists (large, downloads), the
// suggestion control for the grouped tabs (duplicates, photos). With nothing to select, both are
// hidden and keep their last state.
void ClutterHeader::refresh() {
    const bool shows = showsControl();
    const bool list = model_.tab() == ClutterTab::large || model_.tab() == ClutterTab::downloads;
    selectAll_->setVisible(shows && list);
    suggest_->setVisible(shows && !list);
    if (shows) {
        const SelectionState state = model_.shownSelectionState(model_.tab());
        selectAll_->setState(state);
        suggest_->setState(state);
    }
    // Comes after the states are set: place() works from the size hints, and the suggestion
    // control's label changes with its state.
    place();
    update();
}

void ClutterHeader::resizeEvent(QResizeEvent*) { place(); }

// Puts both controls at the same right edge, centred vertically, the hidden one too. In a header
// 600 wide, a control whose hint is 120 wide starts at x 480.
void ClutterHeader::place() {
    for (QWidget* control : {static_cast<QWidget*>(selectAll_), static_cast<QWidget*>(suggest_)}) {
        const QSize size = control->sizeHint();
        control->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void ClutterHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ClutterTabLook look = ClutterTabLook::of(model_.tab());
    const double box = paint::symbolBox(17);
    const QRectF symbol(0, (height() - box) / 2, box, box);
    drawSymbol(p, symbol, look.symbol, paint::gradient(Theme::spectrumDiagonal(), symbol), SymbolWeight::semibold);
    // The free right edge moves left as things are placed. With a width of 600 and a control
    // starting at 480 it becomes 470; a count 52 wide then fills 418 to 470, and the title must
    // end at 410.
    double right = width();
    if (showsControl()) {
        QWidget* control = selectAll_->isVisible() ? static_cast<QWidget*>(selectAll_) : suggest_;
        right = control->geometry().left() - 10;
        const QFont countFont = paint::font(11, QFont::Normal, paint::Design::monospaced);
        const QString count = countText();
        const double w = paint::textWidth(count, countFont) + 2;
        p.setFont(countFont);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, count);
        right -= w + 8;
    }
    const double left = box + 10;
    const auto title =
        paint::fit(text(look.titleKey), paint::font(24, QFont::DemiBold, paint::Design::rounded), right - left, 0.7);
    // fit() may have changed both font and text to suit the room, so its results are drawn, not
    // the originals. The lower bound of 0 keeps the rectangle from turning inside out in a very
    // narrow header.
    p.setFont(title.font);
    p.setPen(Qt::white);
    p.drawText(QRectF(left, 0, std::max(0.0, right - left), height()), Qt::AlignLeft | Qt::AlignVCenter, title.text);
}

// MARK: Start

ClutterStart::ClutterStart(ClutterModel& model, QWidget* parent)
    : QWidget(parent), model_(model), banner_(new AccessBanner),
      scan_(new GlowButton(QStringLiteral("button.scan"), QStringLiteral("scope"))) {
    // The equal stretches at top and bottom keep the column centred. The banner and button are
    // created without a parent; adding them to this layout makes the widget their owner.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(22);
    column->addStretch(1);
    column->addWidget(new ClutterPaintBox(
                          QSize(110, 96),
                          [](QPainter& p, const QRectF& r) {
                              const double side = paint::symbolBox(54);
                              glowingSymbol(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side),
                                            QStringLiteral("square.stack.3d.down.right.fill"), 0.6, 16);
                          }),
                      0, Qt::AlignHCenter);
    banner_->setFixedWidth(440);
    column->addWidget(banner_, 0, Qt::AlignHCenter);
    scan_->setFixedWidth(280);
    column->addWidget(scan_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(scan_, &QAbstractButton::clicked, this, [this] { model_.scan(true); });
    refresh();
}

// A hidden banner takes no room in the layout, so the symbol and button close up and stay centred.
void ClutterStart::refresh() { banner_->setVisible(model_.needsAccess()); }

// MARK: Scanning

ClutterScanning::ClutterScanning(QWidget* parent)
    : QWidget(parent), bar_(new SizeBar(0, false, this)), pulse_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One swing out and back every 2.4 s, easing at both ends.
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(2400);
    pulse_->setLoopCount(-1);
    // The animation only asks for repaints. Its value runs evenly from 0 to 1, and paintEvent()
    // bends it into the swing.
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// While reading, the headline is a file count, with the current path below it, or the bytes so far
// when there is no path. The other stages show done and total: 30 of 120 gives "30 / 120" and a
// bar at 0.25.
void ClutterScanning::setProgress(ClutterTab tab, ClutterStage stage, const ClutterProgress& progress) {
    tab_ = tab;
    stage_ = stage;
    progress_ = progress;
    if (stage == ClutterStage::reading) {
        headline_ = countText(QStringLiteral("clutter.fileCount"), progress.done);
        if (!progress.path.empty()) {
            detail_ = PathFormat::shortPath(QString::fromStdString(progress.path));
        } else {
            detail_ = ByteFormat::string(progress.bytes);
        }
    } else {
        headline_ =
            ClutterFormat::number(progress.done) + QStringLiteral(" / ") + ClutterFormat::number(progress.total);
        detail_ = QString::fromStdString(progress.path);
    }
    if (detail_.isEmpty()) detail_ = QStringLiteral(" ");
    bar_->setFraction(fraction());
    bar_->setShimmering(!Motion::reduced());
    update();
}

// A total below 1 gives an empty bar, which also avoids a division by zero.
double ClutterScanning::fraction() const {
    return progress_.total >= 1 ? double(progress_.done) / double(progress_.total) : 0.0;
}

bool ClutterScanning::isPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

void ClutterScanning::showEvent(QShowEvent*) {
    // Inserted again: the pulse starts from rest.
    if (!Motion::reduced()) pulse_->start();
}

// Without the stop, the endless loop would go on requesting repaints for a hidden widget.
void ClutterScanning::hideEvent(QHideEvent*) {
    pulse_->stop();
    pulse_->setCurrentTime(0);
}

// Top of the vertically centred block. The terms are, in order, symbol, gaps, stage line (16),
// headline (34), bar (12) and detail line (16), 136 in all besides the symbol. resizeEvent() and
// paintEvent() repeat the same steps, so a changed height or gap must be changed in all three.
double ClutterScanning::blockTop() const {
    const double block = paint::symbolBox(44) + 13 + 6 + 16 + 13 + 34 + 13 + 12 + 13 + 16;
    return (height() - block) / 2;
}

void ClutterScanning::resizeEvent(QResizeEvent*) {
    // The bar is a child widget, so it is positioned here and not in paintEvent(). Its top lies 95
    // pixels below the symbol, just after the headline and its gap.
    const double top = blockTop() + paint::symbolBox(44) + 13 + 6 + 16 + 13 + 34 + 13;
    bar_->setGeometry(int((width() - 280) / 2), int(top), 280, 12);
}

void ClutterScanning::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The cosine gives 0 at value 0, 0.5 at 0.25, 1 at 0.5 and 0 again at 1, so the loop restarts
    // without a jump. When the pulse is not running the symbol rests at its normal size.
    const double swing = isPulsing() ? (1 - std::cos(2 * std::numbers::pi * pulse_->currentValue().toDouble())) / 2 : 0;
    double y = blockTop();
    const double side = paint::symbolBox(44);
    const double scale = 1 + 0.05 * swing;
    // Grows about its own centre, by up to 5 percent. The steps below use the unscaled side, so
    // the text does not move with the pulse.
    const QRectF symbol(width() / 2.0 - side * scale / 2, y + side / 2 - side * scale / 2, side * scale, side * scale);
    glowingSymbol(p, symbol, ClutterTabLook::of(tab_).symbol, 0.7, 10 + 12 * swing);
    y += side + 13 + 6;
    // Indexed by the numeric value of the stage: the keys must follow the order of ClutterStage,
    // and a new stage needs an entry here.
    static const char* stageKeys[] = {"clutter.stageRead", "clutter.stageCompare", "clutter.stagePhotos"};
    p.setFont(paint::font(10, QFont::Bold));
    p.setPen(paint::colour(Theme::cyan, 0.85));
    p.drawText(QRectF(0, y, width(), 16), Qt::AlignCenter,
               paint::upper(text(QString::fromLatin1(stageKeys[static_cast<int>(stage_)]))));
    y += 16 + 13;
    p.setFont(paint::font(26, QFont::Light, paint::Design::rounded));
    p.setPen(Qt::white);
    p.drawText(QRectF(24, y, width() - 48, 34), Qt::AlignCenter, headline_);
    // Steps over the headline and the 12 pixels where bar_ paints itself, with a gap on either
    // side of it.
    y += 34 + 13 + 12 + 13;
    const QFont detailFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
    // At most 420 wide, with 24 pixels free at each side: a width of 400 leaves 352. Cutting in
    // the middle keeps the start of a path and its file name readable.
    const double room = std::min(420.0, width() - 48.0);
    p.setFont(detailFont);
    p.setPen(paint::secondaryText());
    p.drawText(QRectF((width() - room) / 2, y, room, 16), Qt::AlignCenter,
               QFontMetricsF(detailFont).elidedText(detail_, Qt::ElideMiddle, room));
}

// MARK: Screen

ClutterView::ClutterView(ClutterModel& model, QWidget* parent)
    : QWidget(parent), model_(model), content_(new QWidget(this)), backdrop_(new BackdropView(content_)),
      header_(new ClutterHeader(model, content_)), start_(new ClutterStart(model, content_)),
      scanning_(new ClutterScanning(content_)), side_(new ClutterSidePanel(model, this)) {
    // Later changes arrive by the signal; the direct call after it sets up the first body.
    connect(&model_, &ClutterModel::changed, this, &ClutterView::refresh);
    refresh();
}

ClutterView::~ClutterView() = default;

// Moves the main window as a scripted run asks, where the window system lets it.
void ClutterView::placeMainWindow(const std::vector<double>& numbers) {
    if (!movesWindows(QGuiApplication::platformName())) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Takes the first top-level window wider than 500 pixels, frame included, so that smaller
        // windows are passed over.
        if (!window->isWindow() || window->frameGeometry().width() <= 500) continue;
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        // Only a list of exactly four numbers (x, y, width, height) resizes; otherwise the window
        // is just moved.
        if (numbers.size() == 4) window->resize(int(std::lround(numbers[2])), int(std::lround(numbers[3])));
        window->move(windowOrigin(screen->geometry(), numbers));
        return;
    }
}

// Wayland does not let a client choose the position of its top-level windows, so only X11
// qualifies.
bool ClutterView::movesWindows(const QString& platform) { return platform == QStringLiteral("xcb"); }

// Offsets count from the screen's own corner: on a screen starting at x 1920, an x of 10 gives
// 1930. With fewer than two numbers the corner itself is used.
QPoint ClutterView::windowOrigin(const QRect& screen, const std::vector<double>& numbers) {
    if (numbers.size() < 2) return screen.topLeft();
    return {screen.left() + int(std::lround(numbers[0])), screen.top() + int(std::lround(numbers[1]))};
}

void ClutterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Waits for the event loop, so that the showing is finished before the model starts. The view
    // may have been hidden again by then, hence the check, and the timer is dropped if the view is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) model_.startIfNeeded();
    });
}

// Creates a tab's view the first time it is needed and keeps it, so switching back finds the same
// widget. content_ owns them all.
QWidget* ClutterView::tabView(ClutterTab tab) {
    switch (tab) {
    case ClutterTab::large:
        if (!large_) large_ = new ClutterLargeTab(model_, content_);
        return large_;
    case ClutterTab::duplicates:
        if (!duplicates_) duplicates_ = new ClutterDuplicatesTab(model_, content_);
        return duplicates_;
    case ClutterTab::photos:
        if (!photos_) photos_ = new ClutterPhotosTab(model_, content_);
        return photos_;
    case ClutterTab::downloads:
        if (!downloads_) downloads_ = new ClutterDownloadsTab(model_, content_);
        return downloads_;
    }
    return nullptr;
}

QWidget* ClutterView::body() const {
    for (QWidget* widget :
         {static_cast<QWidget*>(start_), static_cast<QWidget*>(scanning_), static_cast<QWidget*>(large_),
          static_cast<QWidget*>(duplicates_), static_cast<QWidget*>(photos_), static_cast<QWidget*>(downloads_)}) {
        // isHidden() looks at the widget's own flag, so the answer is right even while the whole
        // view is not on screen.
        if (widget && !widget->isHidden()) return widget;
    }
    return nullptr;
}

void ClutterView::refresh() {
    const ClutterTab tab = model_.tab();
    const ClutterTabState state = model_.state(tab);
    QWidget* shown = nullptr;
    switch (state.kind) {
    case ClutterTabState::Kind::idle:
    case ClutterTabState::Kind::waiting:
        start_->refresh();
        shown = start_;
        break;
    case ClutterTabState::Kind::scanning:
        scanning_->setProgress(tab, state.stage, state.progress);
        shown = scanning_;
        break;
    case ClutterTabState::Kind::ready:
        shown = tabView(tab);
        break;
    }
    for (QWidget* widget :
         {static_cast<QWidget*>(start_), static_cast<QWidget*>(scanning_), static_cast<QWidget*>(large_),
          static_cast<QWidget*>(duplicates_), static_cast<QWidget*>(photos_), static_cast<QWidget*>(downloads_)}) {
        // Views not yet created are null and skipped. Hiding the others first means two bodies are
        // not up together.
        if (widget && widget != shown) widget->hide();
    }
    shown->setVisible(true);
    header_->refresh();
    // Needed even without a resize, since a tab view created just above has no geometry yet.
    place();

    // The layers, later ones on top: compare, confirm, run, result.
    const SimilarPhotoGroup* compared = model_.comparedGroup();
    // An open sheet carries its group's best path as a property. If the model now compares a group
    // with another best path, the old sheet is first synced as unwanted, so that the next call can
    // make one for the new group.
    if (compare_ && compared && compared->best != compare_->property("best").toString().toStdString()) {
        syncLayer(compare_, false, [] { return static_cast<ClutterCompareSheet*>(nullptr); });
    }
    const LayerTransition sheet = LayerTransition::sheet(Motion::reduced());
    // Here and below, the creating function dereferences the model's value, so it may run only
    // when the second argument is true.
    syncLayer(
        compare_, compared != nullptr,
        [&] {
            auto* made = new ClutterCompareSheet(this, model_, *compared);
            made->setProperty("best", QString::fromStdString(compared->best));
            return made;
        },
        sheet);
    syncLayer(
        confirm_, model_.pending().has_value(),
        [&] {
            auto* made = new ClutterConfirmSheet(this, model_, *model_.pending());
            made->setOpener(side_->trashButton());
            return made;
        },
        sheet);
    syncLayer(
        runStage_, model_.run().has_value(), [&] { return new ClutterRunStage(this, *model_.run()); },
        LayerTransition::stage());
    // An open stage gets the latest run at each refresh. The dereference relies on runStage_ being
    // null whenever the model has no run.
    if (runStage_) runStage_->setRun(*model_.run());
    syncLayer(
        result_, model_.result().has_value(), [&] { return new ClutterResultSheet(this, model_, *model_.result()); },
        sheet);
    // Each raise goes above the one before, so the order holds whichever layer was created last,
    // and all of them lie above the side panel.
    for (QWidget* layer : {static_cast<QWidget*>(compare_), static_cast<QWidget*>(confirm_),
                           static_cast<QWidget*>(runStage_), static_cast<QWidget*>(result_)}) {
        if (layer) layer->raise();
    }
}

void ClutterView::resizeEvent(QResizeEvent*) { place(); }

// The side panel takes its width first and the content gets the rest: 1200 with a panel of 300
// leaves 900, and a header 852 wide. Hidden bodies are sized too, so they fit when shown later.
void ClutterView::place() {
    const int panel = ClutterSidePanel::widthFor(width());
    const int contentWidth = std::max(0, width() - panel);
    content_->setGeometry(0, 0, contentWidth, height());
    side_->setGeometry(contentWidth, 0, panel, height());
    backdrop_->setGeometry(content_->rect());
    header_->setGeometry(headerSide, headerTop, std::max(0, contentWidth - 2 * headerSide), ClutterHeader::fixedHeight);
    const int bodyTop = headerTop + ClutterHeader::fixedHeight;
    const QRect body(0, bodyTop, contentWidth, std::max(0, height() - bodyTop));
    for (QWidget* widget :
         {static_cast<QWidget*>(start_), static_cast<QWidget*>(scanning_), static_cast<QWidget*>(large_),
          static_cast<QWidget*>(duplicates_), static_cast<QWidget*>(photos_), static_cast<QWidget*>(downloads_)}) {
        if (widget) widget->setGeometry(body);
    }
}

} // namespace vuzavo
