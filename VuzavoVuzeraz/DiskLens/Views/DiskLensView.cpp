/*
 * Lays out the disk chart screen and keeps it in step with its model: a chart area with volume
 * button, crumbs, sunburst and status line, a side panel, a floating volume picker and the sheets
 * on top. User actions call the model; its changed signal runs refresh, which updates the picker,
 * crumbs, geometry, veil and sheets from the model's state. The picker's spring and the crumbs'
 * scroll then move on their own through settlePicker and placeCrumbs. The model is held by
 * reference and used in the destructor too, so it must outlive the view.
 */
#include "VuzavoVuzeraz/DiskLens/Views/DiskLensView.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensConfirmSheet.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensEmptyTrashSheet.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderPanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensResultSheet.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensSidePanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensSunburst.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumeList.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/BusyVeil.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vuzavo {

namespace {

constexpr int barSide = 24;
constexpr int barTop = 28;
constexpr int buttonHeight = 32;
constexpr int crumbBand = 26;
constexpr int statusHeight = 40;
constexpr int pickerWidth = 340;

// Takes every click on the chart area while the picker is open; a click closes the picker.
class ClickCatcher : public QWidget {
public:
    ClickCatcher(DiskLensModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.001f));
    }
    // The empty override accepts the press, which QWidget would otherwise pass to the parent; that
    // also makes the release arrive here, where the picker is closed.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override { model_.setPickerOpen(false); }

private:
    DiskLensModel& model_;
};

// The floating card with the volume list.
class PickerCard : public QWidget {
public:
    explicit PickerCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card is smaller than its widget to leave room for the shadow, most of it below
        // because the shadow is shifted down by 8. place() adds the same margins back.
        const QRectF card = QRectF(rect()).adjusted(14, 6, -14, -22);
        paint::withShadow(p, card, paint::colour(Theme::violet, 0.5), 28, QPointF(0, 8), [&](QPainter& q) {
            q.fillPath(paint::roundedRect(card, 20), QColor::fromRgbF(0.06f, 0.055f, 0.13f, 0.97f));
        });
        QLinearGradient wash(card.topLeft(), QPointF(card.left(), card.center().y()));
        wash.setColorAt(0, paint::colour(Theme::violet, 0.2));
        wash.setColorAt(1, Qt::transparent);
        p.fillPath(paint::roundedRect(card, 20), wash);
        paint::strokeInside(p, card, 20, paint::gradient(Theme::spectrumDiagonal(), card, 0.8), 1.2);
        p.setFont(paint::font(10, QFont::Bold));
        p.setPen(paint::colour(Theme::cyan, 0.85));
        p.drawText(QRectF(card.left() + 14, card.top() + 12, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   paint::upper(text(QStringLiteral("lens.volume"))));
    }
};

// Paints the picker faded and grown from 0.96 about its card's top-leading corner while it comes
// and goes; removed at rest.
class PickerEffect : public QGraphicsEffect {
public:
    PickerEffect(QPointF anchor, QObject* parent) : QGraphicsEffect(parent), anchor_(anchor) {}
    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull()) return;
        const double scale = 0.96 + 0.04 * progress_; // the spring may overshoot a little
        painter->save();
        // The scale may follow the spring past 1, but opacity is held between 0 and 1 and
        // multiplied into what the painter already has.
        painter->setOpacity(painter->opacity() * std::clamp(progress_, 0.0, 1.0));
        // Moving the anchor to the origin, scaling and moving back keeps that corner still while
        // the rest grows.
        painter->translate(anchor_);
        painter->scale(scale, scale);
        painter->translate(-anchor_);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(offset, source);
        painter->restore();
    }

private:
    QPointF anchor_;
    double progress_ = 0;
};

// A layer that draws what its owner paints; mouse events pass through unless it takes clicks.
// One that takes clicks is a button: a stop whose Return or Space clicks it, ringed as a capsule.
class PaintLayer : public QWidget {
public:
    PaintLayer(QWidget* parent, std::function<void(QPainter&)> paint, std::function<void()> click = {})
        : QWidget(parent), paint_(std::move(paint)), click_(std::move(click)) {
        // Without a click handler the layer lets the mouse through to whatever lies beneath.
        if (!click_) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p);
        if (click_ && hasFocus()) paint::focusRing(p, QRectF(rect()), -1, 1);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The Enter key of the number pad carries the keypad modifier, so that one is masked out;
        // with Ctrl, Shift or Alt the key goes to the base class.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const int key = event->key();
        if (click_ && plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            click_();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the layer, so a press can be called off by dragging
        // away.
        if (click_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click_();
    }

private:
    std::function<void(QPainter&)> paint_;
    std::function<void()> click_;
};

} // namespace

DiskLensView::DiskLensView(DiskLensModel& model, VoicePlayer* voice, QWidget* parent)
    : QWidget(parent), model_(model), chartArea_(new QWidget(this)), backdrop_(new BackdropView(chartArea_)),
      decor_(new PaintLayer(chartArea_, [this](QPainter& p) { paintDecor(p); })),
      volumeButton_(new PaintLayer(
          chartArea_, [this](QPainter& p) { paintVolumeButton(p); },
          [this] {
              model_.setPickerOpen(!model_.pickerOpen());
              Haptics::alignment();
          })),
      rescan_(new QuietButton(QStringLiteral("button.rescan"), QStringLiteral("arrow.clockwise"), 32, chartArea_)),
      crumbBar_(new QWidget(chartArea_)), crumbScroll_(new Ease(0.25, 0, this)),
      sunburst_(new LensSunburst(model, chartArea_)), catcher_(new ClickCatcher(model, chartArea_)),
      picker_(new PickerCard(chartArea_)), pickerList_(new LensVolumeList(model, picker_)),
      pickerMotion_(new Spring(0.25, 0.85, 0, this)), side_(new LensSidePanel(model, voice, this)),
      veil_(new BusyVeil(this)) {
    // The model keeps this callback until the destructor replaces it with an empty one.
    model_.setRevealer([](const std::string& path) { Reveal::show(QString::fromStdString(path)); });
    connect(rescan_, &QAbstractButton::clicked, this, [this] { model_.startScan(); });
    connect(&model_, &DiskLensModel::changed, this, &DiskLensView::refresh);
    connect(crumbScroll_, &Ease::valueChanged, this, &DiskLensView::placeCrumbs);
    connect(pickerMotion_, &Spring::valueChanged, this, &DiskLensView::settlePicker);
    // Hidden before the first refresh, which shows it again if the model already has the picker
    // open. That refresh is also what fills the screen, since no changed signal need come first.
    picker_->hide();
    watchMounts();
    refresh();
}

DiskLensView::~DiskLensView() {
    model_.setRevealer({});
    if (mountsFile_ >= 0) ::close(mountsFile_);
}

void DiskLensView::watchMounts() {
    // The kernel marks /proc/self/mountinfo exceptional whenever the mount table changes; a list
    // of fixture or sample volumes does not follow it.
    if (!model_.environment().mounts.ofMachine || model_.environment().facts) return;
    // O_CLOEXEC keeps the descriptor out of programs started by this process.
    mountsFile_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // Without the file there is no live following; the volumes are still refreshed whenever the
    // view is shown.
    if (mountsFile_ < 0) return;
    mounts_ = new QSocketNotifier(mountsFile_, QSocketNotifier::Exception, this);
    connect(mounts_, &QSocketNotifier::activated, this, [this] {
        char buffer[4096];
        ::lseek(mountsFile_, 0, SEEK_SET);
        // Reads from the top to the end and throws the text away: the event only says that
        // something changed, and the model makes the new list.
        while (::read(mountsFile_, buffer, sizeof buffer) > 0) {}
        model_.refreshVolumes();
    });
}

// Brings the running animations to their end at once. settlePicker is called directly so that the
// picker's effect is dropped, and a closed picker hidden, without waiting for another value from
// the spring.
void DiskLensView::finishTransitions() {
    side_->finishTransitions();
    crumbScroll_->finish();
    pickerMotion_->finish();
    settlePicker();
}

void DiskLensView::followPicker() {
    const bool open = model_.pickerOpen();
    catcher_->setVisible(open);
    // refresh comes here on every model change, so past this point there is work only when the
    // wanted state flips.
    if (open == pickerWanted_) return;
    pickerWanted_ = open;
    // While it fades out, the picker no longer takes clicks.
    picker_->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    if (open) {
        picker_->show();
        // The order matters: the picker must end up above the catcher, or the catcher would take
        // the clicks meant for the list.
        catcher_->raise();
        picker_->raise();
    }
    pickerMotion_->setTarget(open ? 1 : 0);
    // With reduced motion, or while the view is not visible, the picker jumps to its end state.
    if (Motion::reduced() || !isVisible()) {
        pickerMotion_->finish();
    } else if (!picker_->graphicsEffect()) {
        picker_->setGraphicsEffect(new PickerEffect(QPointF(14, 6), picker_)); // the card's corner
    }
    // Gives a new effect its present progress before it is first painted, or tidies up at once if
    // the spring was finished above.
    settlePicker();
}

void DiskLensView::settlePicker() {
    const double progress = pickerMotion_->value();
    if (auto* effect = dynamic_cast<PickerEffect*>(picker_->graphicsEffect())) effect->setProgress(progress);
    volumeButton_->update(); // the chevron turns with the picker
    // The rest is for a spring at rest. Removing the effect also deletes it, and pickerWanted_,
    // not the progress, decides whether the picker is hidden.
    if (pickerMotion_->isMoving()) return;
    picker_->setGraphicsEffect(nullptr);
    if (!pickerWanted_) picker_->hide();
}

void DiskLensView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Put off until the event loop runs again, so the show event is over by then; with this as
    // context, the call is dropped if the view is destroyed first. The volumes are refreshed
    // before appear runs.
    QTimer::singleShot(0, this, [this] {
        model_.refreshVolumes();
        model_.appear();
    });
}

QRectF DiskLensView::volumeButtonRect() const {
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    const QString name = LensFormat::displayName(model_.volume());
    // Symbol, gap, name, 4 spare, the optional crossing sign and the chevron; the 26 added below
    // are the side margins of 13. A name 100 wide gives 167, or 185 with the crossing sign. Beyond
    // 260 the button stops growing and paintVolumeButton shortens the name.
    const double content = 12 + 8 + paint::textWidth(name, nameFont) + 4 + (model_.crossesVolumes() ? 18 : 0) + 17;
    return {double(barSide), double(barTop), std::min(260.0, content + 26), double(buttonHeight)};
}

QString DiskLensView::statusText() const {
    if (model_.phase() == LensPhase::scanning) {
        const std::string& path = model_.live().path;
        return path.empty() ? QStringLiteral("/") : PathFormat::shortPath(QString::fromStdString(path));
    }
    // The scanned volume goes before the chosen one, so the line keeps describing the chart on
    // screen after another volume is picked. A volume without a capacity text gives an empty line.
    const LensVolume& volume = model_.scannedVolume() ? *model_.scannedVolume() : model_.volume();
    return LensFormat::capacity(volume).value_or(QString());
}

void DiskLensView::rebuildCrumbs(bool animate) {
    std::vector<const daziru::clutter::DiskNode*> path;
    if (model_.phase() == LensPhase::ready) {
        // Climbs from the focus to the root, then turns the list round so that the root comes
        // first. In other phases the path stays empty and the old crumbs are cleared away.
        for (const auto* node = model_.focus(); node; node = node->parent()) path.push_back(node);
        std::reverse(path.begin(), path.end());
    }
    std::vector<const void*> keys(path.begin(), path.end());
    // Most model changes leave the path alone; returning here spares the chips and a scroll in
    // progress. The addresses are only compared, never followed.
    if (keys == crumbNodes_) return;
    // Only a new focus scrolls; the crumbs' first showing does not.
    animate = animate && !crumbNodes_.empty() && !path.empty() && !Motion::reduced();
    crumbNodes_ = keys;
    for (Chip* chip : crumbs_) {
        chip->hide();
        // A chip's click calls zoom, and the rebuild may come while that chip is still handling
        // the click, so it is hidden now and deleted later.
        chip->deleteLater();
    }
    crumbs_.clear();
    // The width of the whole row, with 16 before each chip but the first. Chips of 80, 100 and 120
    // need 332; in a band of 300 the scroll target is then -32, while a row that fits stays at 0.
    int total = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto* node = path[i];
        QString symbol = i == 0 && model_.scannedVolume() ? LensFormat::symbol(*model_.scannedVolume()) : QString();
        auto* chip = new Chip(QString::fromStdString(model_.name(*node)), symbol, i + 1 == path.size(), crumbBar_);
        // The chip holds a bare node pointer, so it must not outlive the tree it was built from.
        connect(chip, &QAbstractButton::clicked, this, [this, node] { model_.zoom(*node); });
        chip->show();
        crumbs_.push_back(chip);
        total += (i > 0 ? 16 : 0) + chip->sizeHint().width(); // room for the separator chevron
    }
    // The deepest crumb stays visible: a row too long for the band scrolls to its end.
    crumbScroll_->setTarget(std::min(0, crumbBar_->width() - total));
    if (!animate) crumbScroll_->finish();
    placeCrumbs();
}

void DiskLensView::placeCrumbs() {
    // The scroll value is zero or negative and serves as the left edge of the first chip.
    int x = static_cast<int>(std::lround(crumbScroll_->value()));
    for (std::size_t i = 0; i < crumbs_.size(); ++i) {
        Chip* chip = crumbs_[i];
        if (i > 0) x += 16;
        chip->setGeometry(x, (crumbBand - Chip::fixedHeight) / 2, chip->sizeHint().width(), Chip::fixedHeight);
        x += chip->width();
    }
    // The separators are painted by the decor layer from the chips' positions, so they need a
    // repaint whenever the chips move.
    decor_->update();
}

void DiskLensView::refresh() {
    rescan_->setVisible(model_.phase() == LensPhase::ready);
    followPicker();
    rebuildCrumbs(true);
    // A model change can alter geometry as well: the volume button is as wide as its name needs,
    // and the picker as tall as its list.
    place();
    decor_->update();
    volumeButton_->update();
    veil_->setVisible(model_.isRemoving());
    // Raised each time because followPicker or a new sheet may have changed the stacking since.
    if (veil_->isVisible()) veil_->raise();

    const LayerTransition sheet = LayerTransition::sheet(Motion::reduced());
    // For each sheet the flag says whether it should be up. The maker reads the optional's value,
    // so it may run only while that value is set.
    syncLayer(
        confirm_, model_.pending().has_value(),
        [&] {
            auto* made = new LensConfirmSheet(this, model_, *model_.pending());
            made->setOpener(side_->folderPanel()->mainButton());
            return made;
        },
        sheet);
    syncLayer(
        emptyTrash_, model_.trashConfirm().has_value(),
        [&] { return new LensEmptyTrashSheet(this, model_, *model_.trashConfirm()); }, sheet);
    syncLayer(
        result_, model_.result().has_value(), [&] { return new LensResultSheet(this, model_, *model_.result()); },
        sheet);
}

void DiskLensView::resizeEvent(QResizeEvent*) {
    place();
    // Forgetting the keys forces a rebuild although the path is the same, since the scroll target
    // depends on the band's new width. place() has to run first to set that width.
    crumbNodes_.clear();
    rebuildCrumbs(false);
}

void DiskLensView::place() {
    // The side panel keeps its fixed width and the chart takes what is left; the lower bounds of 0
    // here and below keep a very small window from giving negative sizes.
    const int chartWidth = std::max(0, width() - LensSidePanel::panelWidth);
    chartArea_->setGeometry(0, 0, chartWidth, height());
    side_->setGeometry(chartWidth, 0, LensSidePanel::panelWidth, height());
    backdrop_->setGeometry(chartArea_->rect());
    decor_->setGeometry(chartArea_->rect());
    volumeButton_->setGeometry(volumeButtonRect().toRect());
    const int innerWidth = std::max(0, chartWidth - 2 * barSide);
    const int rescanWidth = rescan_->sizeHint().width();
    rescan_->setGeometry(chartWidth - barSide - rescanWidth, barTop, rescanWidth, buttonHeight);
    crumbBar_->setGeometry(barSide, barTop + buttonHeight + 10, innerWidth, crumbBand);
    // This comes to 104, so a view 700 tall leaves 556 for the sunburst above the status line.
    const int chartTop = barTop + buttonHeight + 10 + crumbBand + 8;
    sunburst_->setGeometry(18, chartTop, std::max(0, chartWidth - 36), std::max(0, height() - chartTop - statusHeight));
    catcher_->setGeometry(chartArea_->rect());
    // From the top: shadow margin, the heading with the space around it, the list, the bottom
    // padding and the lower shadow margin. A list 200 tall makes 282.
    const int pickerHeight = 6 + 14 + 16 + 10 + pickerList_->sizeHint().height() + 14 + 22;
    // Shifted by the card's own margins, so the visible card lines up with the volume button on
    // the left and starts at 68, which is 8 below it.
    picker_->setGeometry(barSide - 14, 68 - 6, pickerWidth + 28, pickerHeight);
    pickerList_->setGeometry(14 + 14, 6 + 14 + 16 + 10, pickerWidth - 28, pickerList_->sizeHint().height());
    veil_->setGeometry(rect());
}

void DiskLensView::paintVolumeButton(QPainter& p) {
    const QRectF button = QRectF(volumeButton_->rect());
    const bool open = model_.pickerOpen();
    p.fillPath(paint::capsule(button), paint::white(open ? 0.12 : 0.07));
    if (open) {
        paint::strokeInside(p, button, -1, paint::gradient(Theme::spectrumLine(), button, 0.9), 1);
    } else {
        paint::strokeInside(p, button, -1, paint::white(0.16), 1);
    }
    double x = button.left() + 13;
    const QRectF symbol(x, button.center().y() - 6, 12, 12);
    drawSymbol(p, symbol, LensFormat::symbol(model_.volume()), paint::gradient(Theme::spectrumDiagonal(), symbol),
               SymbolWeight::bold);
    x += 12 + 8;
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    // Must agree with the widths in volumeButtonRect; otherwise a name that should fit would be
    // shortened or run into the signs.
    const double tail = (model_.crossesVolumes() ? 18 : 0) + 17;
    const double room = std::max(0.0, button.right() - 13 - tail - x);
    const QString name =
        QFontMetricsF(nameFont).elidedText(LensFormat::displayName(model_.volume()), Qt::ElideMiddle, room);
    p.setFont(nameFont);
    p.setPen(paint::white(0.95));
    p.drawText(QRectF(x, button.top(), room, button.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    // Measures the shortened name, so the signs follow the text as drawn.
    x += paint::textWidth(name, nameFont) + 8;
    if (model_.crossesVolumes()) {
        drawSymbol(p, QRectF(x, button.center().y() - 5, 10, 10), QStringLiteral("arrow.triangle.branch"),
                   paint::colour(Theme::cyan), SymbolWeight::bold);
        x += 18;
    }
    // The chevron turns half round as the picker opens.
    const QRectF chevron(x, button.center().y() - 4.5, 9, 9);
    p.save();
    p.translate(chevron.center());
    p.rotate(180 * pickerMotion_->value());
    p.translate(-chevron.center());
    drawSymbol(p, chevron, QStringLiteral("chevron.down"), paint::white(0.55), SymbolWeight::bold);
    p.restore();
}

void DiskLensView::paintDecor(QPainter& p) {
    // Separators between the crumbs.
    for (std::size_t i = 1; i < crumbs_.size(); ++i) {
        // Chip positions are relative to the crumb bar, while this layer shares its origin with
        // the chart area, hence the shift. In the gap of 16 the 8-wide chevron has 4 free on
        // either side.
        const QRect chip = crumbs_[i]->geometry().translated(crumbBar_->pos());
        drawSymbol(p, QRectF(chip.left() - 12, chip.center().y() - 4, 8, 8), QStringLiteral("chevron.right"),
                   paint::white(0.35), SymbolWeight::bold);
    }
    // Status line.
    const QFont statusFont = paint::font(10.5, QFont::Normal, paint::Design::monospaced);
    const QRectF status(barSide, chartArea_->height() - statusHeight, chartArea_->width() - 2.0 * barSide,
                        statusHeight);
    p.setFont(statusFont);
    p.setPen(paint::secondaryText());
    // Shortened on the left, so that a long path keeps its end, the part that changes as the scan
    // goes deeper.
    p.drawText(status, Qt::AlignCenter,
               QFontMetricsF(statusFont).elidedText(statusText(), Qt::ElideLeft, status.width()));
}

} // namespace vuzavo
