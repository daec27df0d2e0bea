#include "VuzavoVuzeraz/Frame/Views/MainView.h"

#include "DaziruPlatform/FreedMemory.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "VuzavoVuzeraz/Applications/Views/ApplicationsView.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/CleanupScreen.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterView.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"
#include "VuzavoVuzeraz/DiskLens/Views/DiskLensView.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesView.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/BootSequence.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/VoiceButton.h"
#include "VuzavoVuzeraz/Effects/VoiceDirector.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Frame/Views/ModuleRail.h"
#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareView.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceView.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionView.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/DrawnOrder.h"
#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/HiddenRelease.h"
#include "VuzavoVuzeraz/Shell/Views/KeyQuiet.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SymbolMasks.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vuzavo {

namespace {

constexpr double shockSeconds = 1.6;
constexpr double autoscanDelay = 0.7;
// Room kept round a stop brought into view, for its focus ring.
constexpr int ringMargin = 8;

// The pointer hook: exactly two numbers among the comma-separated pieces.
std::optional<QPointF> pointerFromHook(const std::vector<std::string>& pieces) {
    std::vector<double> numbers;
    for (const std::string& piece : pieces) {
        double value = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error == std::errc() && end == piece.data() + piece.size() && std::isfinite(value))
            numbers.push_back(value);
    }
    if (numbers.size() != 2) return std::nullopt;
    return QPointF(numbers[0], numbers[1]);
}

// Fades a widget in or out over `seconds` with the given curve; `done` runs at the end.
void fade(QWidget* widget, double from, double to, double seconds, QEasingCurve curve,
          std::function<void()> done = {}) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(int(std::lround(seconds * 1000)));
    animation->setEasingCurve(curve);
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QAbstractAnimation::finished, widget, [widget, done = std::move(done)] {
        // Without the effect the widget draws directly again, which costs nothing per frame.
        widget->setGraphicsEffect(nullptr);
        if (done) done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Whether `widget` lies in an open sheet, which keeps the keyboard while it shows.
bool sheetHolds(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<const ModuleSheet*>(widget)) return true;
    return false;
}

// Gives the allocator's free pages back once the application's worker threads are idle: the
// widgets of a screen are freed after its destroyed signal, and its model's work may still be
// running. Checks twice a second, for half a minute at most, then stops.
class IdleGiveBack final : public QTimer {
public:
    explicit IdleGiveBack(QObject* parent) : QTimer(parent) {
        setInterval(500);
        connect(this, &QTimer::timeout, this, [this] {
            if (QThreadPool::globalInstance()->activeThreadCount() == 0) {
                stop();
                daziru::platform::giveBackFreedMemory();
            } else if (++checks_ >= mostChecks) {
                stop();
            }
        });
    }
    void restart() {
        checks_ = 0;
        start();
    }

private:
    static constexpr int mostChecks = 60;
    int checks_ = 0;
};

// The first widget of type T below `screen` (in the order made), outside its sheets, that `fits`.
template <class T, class Fits>
T* firstIn(const QWidget* screen, Fits fits) {
    for (T* widget : screen->findChildren<T*>())
        if (fits(widget) && !sheetHolds(widget)) return widget;
    return nullptr;
}

// The busy button of the work that runs in `screen`, the stop whose keys do nothing else.
QWidget* busyButtonIn(const QWidget* screen) {
    return firstIn<GlowButton>(screen, [](const GlowButton* button) { return button->isBusy() && takesTab(button); });
}

// The module's list: where the keyboard lands when nothing it stood on can take it back.
QWidget* listIn(const QWidget* screen) { return firstIn<QAbstractScrollArea>(screen, takesTab); }

// A stop the keyboard may land on by itself: not the speaker, whose next key would switch the
// voice, which is the application's and not the module's.
bool landsOn(const QWidget* stop) { return takesTab(stop) && !qobject_cast<const VoiceButton*>(stop); }

// The first entry of the module's list where the list is a scroll area of stops (Cleanup's
// cards) rather than one stop itself.
QWidget* entryIn(const QWidget* screen) {
    for (QWidget* stop : stopsIn(screen)) {
        if (sheetHolds(stop) || !landsOn(stop)) continue;
        for (const QWidget* at = stop->parentWidget(); at && at != screen; at = at->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(at)) return stop;
    }
    return nullptr;
}

// The first stop of a module shown for the first time, as drawn.
QWidget* firstStopIn(const QWidget* screen) {
    for (QWidget* stop : drawnStops(screen))
        if (landsOn(stop)) return stop;
    return nullptr;
}

// Where a switch puts the keyboard in `screen`: where the user left it, else its first stop as
// drawn; null while it has none. The order is read from where the stops are drawn, so the layouts
// of a screen just made (or of a part just shown) are set first: a stop is not taken for the first
// by a place it has only until then.
QWidget* landingIn(const QWidget* screen, const StopPlace& remembered) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* stop = remembered.in(screen);
    return stop ? stop : firstStopIn(screen);
}

// A switch found no stop in the module's screen yet and left the keyboard on its rail item: as
// parts of the screen show, `enter` tries to take it in (true once done or no longer wanted). It
// ends there, or as soon as the keyboard leaves the item (the user's own choice).
class StopAwaiter : public QObject {
public:
    static constexpr const char* name = "stopAwaiter";
    StopAwaiter(QObject* parent, QWidget* item, QWidget* screen, std::function<bool()> enter)
        : QObject(parent), item_(item), screen_(screen), enter_(std::move(enter)) {
        setObjectName(QLatin1String(name));
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != item_) deleteLater();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && screen_ && watched->isWidgetType() &&
            screen_->isAncestorOf(static_cast<QWidget*>(watched))) {
            // Once what showed has been laid out.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!item_ || QApplication::focusWidget() != item_ || enter_()) deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> item_;
    QPointer<QWidget> screen_;
    std::function<bool()> enter_;
};

// The night ground over a screen that is coming in, lighter each frame until it is gone. The
// screen underneath draws as always: faded through an opacity effect instead, it was drawn into
// a picture of its own with every effect inside it (a panel's faded edges, a lifted button),
// which showed stale or boxed pictures until the effect ended.
class Veil : public QWidget {
public:
    explicit Veil(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), paint::colour(Theme::night, opacity_));
    }

private:
    double opacity_ = 1;
};

} // namespace

MainView::MainView(Services services, Actions actions, QWidget* parent)
    : QWidget(parent), services_(services), actions_(std::move(actions)), pointer_(std::make_unique<PointerState>()),
      scroller_(new QScrollArea(this)), rail_(new ModuleRail(services.navigation, this)), stack_(new QWidget(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Below the size the modules are laid out for (a small screen at twice the density), the rail
    // and the module scroll together instead of being squeezed; at that size and above the frame
    // shows no bars and changes nothing.
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setWidgetResizable(true);
    scroller_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    content->setMinimumSize(leastUnscrolled);
    // The rail's width animates when it collapses; the screen area follows it.
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(rail_);
    row->addWidget(stack_, 1);
    scroller_->setWidget(content);
    auto* whole = new QHBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroller_);
    stack_->installEventFilter(this);
    idleGiveBack_ = new IdleGiveBack(this);
    boundArrows(rail_);
    // The key that opens the first sheet is known to it.
    KeyQuiet::watchKeys();
    // A stop that takes the focus in the scrolled frame, by a key or given back as a layer
    // closes, is brought into view whole with its ring.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !scroller_->widget()->isAncestorOf(now)) return;
        rememberStop(now);
        const QRect at(now->mapTo(scroller_->widget(), QPoint()), now->size());
        scroller_->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + ringMargin,
                                 at.height() / 2 + ringMargin);
    });
    if (shouldBoot(services_.defaults, services_.hooks)) bootStart_ = Scheduler::main().now();

    ScanModel& scan = services_.models.scan();
    connect(&scan, &ScanModel::phaseChanged, this, &MainView::phaseChanged);
    connect(&scan, &ScanModel::progressChanged, this, &MainView::updatePresence);
    connect(&scan, &ScanModel::selectedTotalChanged, this, &MainView::updatePresence);
    connect(&scan, &ScanModel::deniedCountChanged, this, [this] {
        if (services_.models.scan().deniedCount() > 0 && services_.models.director)
            services_.models.director->accessDenied();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationActivated();
    });
    connect(&services_.navigation, &AppNavigation::moduleChanged, this,
            [this] { showModule(services_.navigation.module(), true); });

    showModule(services_.navigation.module(), false);
    if (bootStart_) {
        boot_ = new BootSequence(
            *bootStart_, [this] { finishBoot(); }, this);
        boot_->raise();
    }
}

MainView::~MainView() = default;

bool MainView::shouldBoot(const daziru::platform::UserDefaults& defaults, const LaunchHooks& hooks) {
    const auto& forced = hooks.boot;
    if (forced == "1") return true;
    if (forced == "0") return false;
    return !defaults.boolValue("bootShown").value_or(false);
}

BootSequence* MainView::bootOverlay() const { return boot_; }

QWidget* MainView::currentScreen() const { return screen(services_.navigation.module()); }

QWidget* MainView::screen(AppModule module) const {
    auto found = screens_.find(module);
    return found == screens_.end() ? nullptr : found->second;
}

QWidget* MainView::makeScreen(AppModule module) {
    AppModels& models = services_.models;
    switch (module) {
    case AppModule::fullCare: {
        auto* view = new FullCareView(models.fullCare(), models.scan(), &services_.voice, *pointer_, stack_);
        view->setShockStart(shockStart_);
        return view;
    }
    case AppModule::cleanup: {
        cleanup_ = new CleanupScreen(models.scan(), services_.voice, *pointer_, stack_);
        cleanup_->setShockStart(shockStart_);
        cleanup_->sidePanel()->setScrollTarget(services_.hooks.scrollTo);
        return cleanup_;
    }
    case AppModule::clutter:
        models.scripted().setWindowPlacer(ClutterView::placeMainWindow);
        return new ClutterView(models.clutter(), stack_);
    case AppModule::diskLens:
        return new DiskLensView(models.diskLens(), &services_.voice, stack_);
    case AppModule::applications:
        return new ApplicationsView(models.apps(), stack_);
    case AppModule::performance:
        return new PerformanceView(models.performance(), stack_);
    case AppModule::protection:
        return new ProtectionView(models.protection(), stack_);
    case AppModule::contacts:
        return new ContactsView(models.contacts(), stack_);
    case AppModule::drives:
        return new DrivesView(models.drives(), stack_);
    }
    return nullptr;
}

void MainView::showModule(AppModule module, bool animated) {
    // The keyboard on the screen left, on a control of the rail (another module's item, the
    // collapse button) or on nothing yet follows the switch (a key such as Ctrl+2, a click on the
    // rail, Full Care's review, or work that shows another module). On the shown module's own rail
    // item, where a key on the rail made the switch, it stays: the rail keeps its own walk.
    const QWidget* focus = QApplication::focusWidget();
    bool follows = !focus || focus == this || (rail_->isAncestorOf(focus) && focus != rail_->button(module));
    for (const auto& [shown, widget] : screens_) follows = follows || (shown != module && widget->isAncestorOf(focus));
    delete findChild<QObject*>(QLatin1String(StopAwaiter::name), Qt::FindDirectChildrenOnly);
    // Read before the screen left goes, as the focus moves on from it.
    const StopPlace remembered = lastStops_[module];
    QWidget* next = screen(module);
    if (!next) {
        next = makeScreen(module);
        boundArrows(next);
        screens_[module] = next;
        next->setGeometry(stack_->rect());
    }
    for (auto it = screens_.begin(); it != screens_.end();) {
        if (it->second == next) {
            ++it;
            continue;
        }
        // The view holds the keyboard while the screen it was on goes, so that it does not pass
        // round the chain to the rail on its way to the shown module.
        if (it->second->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
        tearDown(it->second);
        it = screens_.erase(it);
    }
    next->show();
    next->raise();
    delete veil_;
    if (animated && !Motion::reduced()) {
        auto* veil = new Veil(stack_);
        veil_ = veil;
        veil->setGeometry(stack_->rect());
        veil->show();
        veil->raise();
        auto* animation = new QVariantAnimation(veil);
        animation->setDuration(int(std::lround(services_.navigation.switchAnimation().duration * 1000)));
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        connect(animation, &QVariantAnimation::valueChanged, veil,
                [veil](const QVariant& value) { veil->setOpacity(value.toDouble()); });
        connect(animation, &QAbstractAnimation::finished, veil, &QObject::deleteLater);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // It lands where the user left the module, or on its first stop at a first visit, unless a
    // sheet of the module, made again with it, holds the keyboard; on the module's own rail item
    // (where Return does nothing more) only when the screen has no stop yet.
    if (animated && follows && !sheetHolds(QApplication::focusWidget())) {
        QWidget* stop = landingIn(next, remembered);
        if (!stop) {
            stop = rail_->button(module);
            // No stop yet (a read still fills the screen): the keyboard goes in once one shows.
            QPointer<QWidget> shown = next;
            new StopAwaiter(this, stop, next, [this, module, remembered, shown] {
                if (!shown || services_.navigation.module() != module) return true;
                QWidget* entry = landingIn(shown, remembered);
                if (!entry || !entry->isVisible()) return false;
                entry->setFocus(Qt::OtherFocusReason);
                return true;
            });
        }
        if (stop && stop->isVisible()) stop->setFocus(Qt::OtherFocusReason);
    }
}

void MainView::enterShownModule() {
    QWidget* screen = currentScreen();
    const QWidget* focus = QApplication::focusWidget();
    if (!screen || sheetHolds(focus)) return;
    if (focus && focus != this && !rail_->isAncestorOf(focus)) return;
    QWidget* stop = landingIn(screen, lastStops_[services_.navigation.module()]);
    if (stop && stop->isVisible()) stop->setFocus(Qt::OtherFocusReason);
}

void MainView::tearDown(QWidget* screen) {
    // A screen left behind gives back its widgets and pictures; its model keeps the state and the
    // running work, and the screen is made again from it when next shown. Deleted from the event
    // loop, since the switch may come from one of its own controls.
    if (screen == cleanup_) cleanup_ = nullptr;
    screen->hide();
    // Its pictures go at once; the widgets when the event loop deletes them.
    HiddenRelease::releaseScreen(screen);
    connect(screen, &QObject::destroyed, idleGiveBack_, [giveBack = idleGiveBack_] {
        releaseSharedPictures();
        static_cast<IdleGiveBack*>(giveBack)->restart();
    });
    screen->deleteLater();
}

void MainView::releaseSharedPictures() {
    // What the screens drew through shared caches: the swirl's layers for each size and the
    // symbols' masks. The screen shown makes again what it needs when it next draws.
    DaziruRenderer::releaseLayers();
    releaseSymbolMasks();
    // The shadows, glows and panels drawn through the shared caches, and the programs' icons.
    paint::releaseKeptPictures();
    AppIcon::releaseCache();
    // Freed pictures raise the allocator's thresholds, so later ones come from its heap, which
    // keeps freed pages until asked.
    daziru::platform::giveBackFreedMemory();
}

QSize MainView::scrolledLeast(QSize view, int bar) {
    const bool across = view.height() < leastUnscrolled.height(); // the vertical bar shows
    const bool along = view.width() < leastUnscrolled.width();    // the horizontal bar shows
    return {leastUnscrolled.width() - (across ? bar : 0), leastUnscrolled.height() - (along ? bar : 0)};
}

void MainView::resizeEvent(QResizeEvent*) {
    if (boot_) boot_->setGeometry(rect());
    // The scroller fills the view.
    const int bar = scroller_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
    scroller_->widget()->setMinimumSize(scrolledLeast(size(), bar));
    // Below the main window's least width the screens get the expanded rail's room.
    rail_->setNarrow(width() < narrowWidth);
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stack_ && event->type() == QEvent::Resize) {
        for (auto& [module, widget] : screens_) widget->setGeometry(stack_->rect());
        if (veil_) veil_->setGeometry(stack_->rect());
    }
    return false;
}

QWidget* MainView::nextStopIn(QWidget* screen, QWidget* from, bool next) {
    for (QWidget* widget = next ? from->nextInFocusChain() : from->previousInFocusChain(); widget != from;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (screen->isAncestorOf(widget) && landsOn(widget)) return widget;
    }
    return nullptr;
}

QWidget* MainView::drawnNext(QWidget* screen, QWidget* from, bool next) const {
    const std::vector<QWidget*> rail = stopsIn(rail_);
    if (screen->isAncestorOf(from) && takesTab(from) && !sheetHolds(from)) {
        // Within the module as it is drawn; past either end, onto the rail.
        const std::vector<QWidget*> module = drawnStops(screen);
        const auto at = std::find(module.begin(), module.end(), from);
        if (at == module.end()) return nullptr;
        if (next) return at + 1 != module.end() ? *(at + 1) : rail.empty() ? nullptr : rail.front();
        return at != module.begin() ? *(at - 1) : rail.empty() ? nullptr : rail.back();
    }
    // From the rail's ends into the module, at its first or last stop as drawn.
    if (rail.empty() || from != (next ? rail.back() : rail.front())) return nullptr;
    const std::vector<QWidget*> module = drawnStops(screen);
    if (module.empty()) return nullptr;
    return next ? module.front() : module.back();
}

void MainView::rememberStop(QWidget* now) {
    // A sheet's stops are its own: the sheet, made again with its screen, gives the focus back.
    QWidget* screen = currentScreen();
    if (!screen || !screen->isAncestorOf(now) || !takesTab(now) || sheetHolds(now)) return;
    lastStops_[services_.navigation.module()] = StopPlace::of(screen, now);
}

bool MainView::focusNextPrevChild(bool next) {
    QWidget* leaving = QApplication::focusWidget();
    QWidget* screen = currentScreen();
    QWidget* to = nullptr;
    // A stop of the module that goes away (a sheet closed, a button hidden or made busy as work
    // starts) hands the focus on inside its module: on round the chain it would land on the rail,
    // where the next Return switches module. Work that runs keeps it on its own busy button,
    // where Return does nothing else.
    if (leaving && screen && screen->isAncestorOf(leaving) && !takesTab(leaving)) {
        to = busyButtonIn(screen);
        // A main button that went away as its work started (its panel made way for the work's)
        // or ended: the screen holds the keyboard until the panel that follows has shown, then
        // gives it to the work's busy button, else the main button that can act, else the list.
        if (!to && qobject_cast<GlowButton*>(leaving) && !sheetHolds(leaving)) {
            screen->setFocus(Qt::OtherFocusReason);
            QPointer<QWidget> held = screen;
            QPointer<QWidget> from = leaving;
            QMetaObject::invokeMethod(
                this,
                [this, held, from, next] {
                    if (!held || QApplication::focusWidget() != held || held != currentScreen()) return;
                    QWidget* stop = busyButtonIn(held);
                    if (!stop) stop = firstIn<GlowButton>(held, takesTab);
                    if (!stop) stop = listIn(held);
                    if (!stop) stop = entryIn(held);
                    if (!stop && from) stop = nextStopIn(held, from, next);
                    if (stop) stop->setFocus(Qt::OtherFocusReason);
                    // A second press of the key that started the work is not repeated onto the
                    // stop the focus moved to by itself, as after a sheet closes.
                    KeyQuiet::layerClosed(window());
                },
                Qt::QueuedConnection);
            return true;
        }
        // A sheet closed whose opener cannot take the keyboard back: the module's list, never
        // the next stop round the chain (an action that would start work).
        if (!to && sheetHolds(leaving)) to = listIn(screen);
        if (!to) to = nextStopIn(screen, leaving, next);
    }
    if (!to && leaving && screen) to = drawnNext(screen, leaving, next);
    if (to) {
        to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    } else if (!QWidget::focusNextPrevChild(next)) {
        return false;
    }
    return true;
}

void MainView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), paint::colour(Theme::night));
}

void MainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!launched_) {
        launched_ = true;
        // The view itself holds the focus at first, so no control shows a focus ring before the
        // keyboard is used; the first Tab goes to the rail.
        setFocus(Qt::OtherFocusReason);
        launchTask();
    }
}

void MainView::launchTask() {
    // Every new main view renews the reopen action; the rest runs once per process.
    auto openWindow = actions_.openWindow;
    services_.lifecycle.reopenWindow = [openWindow] {
        if (openWindow) openWindow(WindowID::main);
    };
    AppModels& models = services_.models;
    if (models.director) return;
    models.director = std::make_unique<VoiceDirector>(models.scan(), services_.voice);
    models.director->setWindowOpen([] { return AppLifecycle::shared().hasWindow(); });
    models.director->start();
    services_.presence.start();
    services_.lifecycle.start(services_.hooks);
    models.scripted().launched();
    applyLaunchHooks();
}

void MainView::applyLaunchHooks() {
    const LaunchHooks& hooks = services_.hooks;
    if (hooks.about && actions_.openWindow) actions_.openWindow(WindowID::about);
    if (auto point = pointerFromHook(hooks.pointer)) pointer_->setLocation(point);
    if (hooks.autoScan) {
        ScanModel& scan = services_.models.scan();
        // Not tied to this view: the scan starts even when the window closes meanwhile.
        Scheduler::main().after(autoscanDelay, [&scan] { scan.startScan(); });
    }
}

void MainView::phaseChanged(ScanPhase from, ScanPhase to) {
    AppModels& models = services_.models;
    if (!models.fullCare().isDriving() && models.director) models.director->phaseChanged(to);
    updatePresence();
    if (from == ScanPhase::cleaning && to == ScanPhase::clean) fireShock();
    if (to == ScanPhase::clean) {
        if (auto seconds = services_.hooks.autoQuit) {
            auto terminate = actions_.terminate;
            Scheduler::main().after(*seconds, [terminate] {
                if (terminate) terminate();
            });
        }
    }
}

void MainView::updatePresence() {
    ScanModel& scan = services_.models.scan();
    services_.presence.update(scan.phase(), scan.progress());
}

void MainView::applicationActivated() {
    AppModels& models = services_.models;
    models.scan().refreshAccess();
    ContactsModel& contacts = models.contacts();
    if (contacts.started() && contacts.phase().kind == ContactsPhase::Kind::permission && !contacts.isFixture()) {
        contacts.checkAccess();
    }
}

void MainView::finishBoot() {
    if (!bootStart_) return;
    services_.defaults.setBool("bootShown", true);
    bootStart_.reset();
    QPointer<BootSequence> overlay = boot_;
    boot_ = nullptr;
    if (!overlay) return;
    if (!overlay->isVisible()) {
        overlay->deleteLater();
        return;
    }
    fade(overlay, 1, 0, 0.35, QEasingCurve::OutCubic, [overlay] {
        if (overlay) overlay->deleteLater();
    });
}

void MainView::fireShock() {
    double t = Scheduler::main().now();
    setShockStart(t);
    QPointer<MainView> self(this);
    Scheduler::main().after(shockSeconds, [self, t] {
        if (self && self->shockStart_ == t) self->setShockStart(std::nullopt);
    });
}

void MainView::setShockStart(std::optional<double> start) {
    shockStart_ = start;
    if (cleanup_) cleanup_->setShockStart(start);
    if (auto* fullCare = qobject_cast<FullCareView*>(screen(AppModule::fullCare))) fullCare->setShockStart(start);
}

} // namespace vuzavo
