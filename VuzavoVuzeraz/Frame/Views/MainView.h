#pragma once

#include "VuzavoVuzeraz/Frame/Views/StopPlace.h"
#include "VuzavoVuzeraz/Shell/AppModule.h"
#include "VuzavoVuzeraz/Shell/ScanPhase.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

class QScrollArea;
class QTimer;

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

class AppLifecycle;
class AppModels;
class AppNavigation;
class BootSequence;
class CleanupScreen;
class ModuleRail;
class PointerState;
class SystemPresence;
class VoicePlayer;
struct LaunchHooks;

// The root view of a main window: the module rail on the left, the current module's screen on the
// right and, at the first launch, the boot intro over everything. The first one shown starts the
// process's launch work (voice director, tray presence, window watcher, Full Care's hook and the
// launch test hooks); every one forwards the Cleanup scan's changes to the voice director, the
// tray presence and the effects. Main thread only.
class MainView : public QWidget {
    Q_OBJECT
public:
    // Narrower than this (the main window's least width is 1080), the rail shows icons only.
    static constexpr int narrowWidth = 1000;
    // The size the rail and the modules are laid out for; a smaller view scrolls them. A window
    // of 800 x 560 holds it with a menu bar of up to 30 points.
    static constexpr QSize leastUnscrolled{800, 530};
    // What the scrolled content is given in a view of `view` points, with scroll bars `bar`
    // points thick: the least size, less a bar's thickness across from a bar that shows, so that
    // one bar never brings the other.
    static QSize scrolledLeast(QSize view, int bar);
    // What the view asks of the application: open a window by identifier, quit (with the goodbye).
    struct Actions {
        std::function<void(std::string_view)> openWindow;
        std::function<void()> terminate;
    };
    struct Services {
        AppModels& models;
        AppNavigation& navigation;
        SystemPresence& presence;
        VoicePlayer& voice;
        AppLifecycle& lifecycle;
        daziru::platform::UserDefaults& defaults;
        const LaunchHooks& hooks;
    };

    MainView(Services services, Actions actions, QWidget* parent = nullptr);
    ~MainView() override;

    // The boot hook "1" shows the intro, "0" hides it; otherwise it shows until "bootShown" is
    // stored.
    static bool shouldBoot(const daziru::platform::UserDefaults& defaults, const LaunchHooks& hooks);

    PointerState& pointer() const { return *pointer_; }
    const std::optional<double>& bootStart() const { return bootStart_; }
    const std::optional<double>& shockStart() const { return shockStart_; }
    ModuleRail* rail() const { return rail_; }
    // The frame that scrolls the rail and the module while the view is below `leastUnscrolled`.
    QScrollArea* scroller() const { return scroller_; }
    // The screen of the current module (made each time the module is shown; a module left has
    // none).
    QWidget* currentScreen() const;
    QWidget* screen(AppModule module) const;
    BootSequence* bootOverlay() const;
    bool launched() const { return launched_; }

    // Ctrl+<n> of the module on screen: a keyboard outside its screen (on nothing yet, or on a
    // control of the rail) goes in, at the stop it was left on, else at its first; a keyboard
    // inside it stays.
    void enterShownModule();
    // The boot intro's finish action: remembers "bootShown" and fades the intro out.
    void finishBoot();
    // The shock of a finished clean: set for 1.6 s; a later one replaces it.
    void fireShock();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The stop inside `screen` that follows (or precedes) `from` in the focus chain, round within
    // the screen; null when it has none.
    static QWidget* nextStopIn(QWidget* screen, QWidget* from, bool next);
    // Where Tab (or Shift+Tab) goes from `from` as the module is drawn: its next stop, past its
    // ends the rail, and from the rail's ends the module's first or last stop; null where the
    // focus chain decides.
    QWidget* drawnNext(QWidget* screen, QWidget* from, bool next) const;
    // Notes the stop of the shown module's screen that has the focus now, to go back to when the
    // module is shown again.
    void rememberStop(QWidget* now);
    void launchTask();
    void applyLaunchHooks();
    void showModule(AppModule module, bool animated);
    QWidget* makeScreen(AppModule module);
    void tearDown(QWidget* screen);
    static void releaseSharedPictures();
    void phaseChanged(ScanPhase from, ScanPhase to);
    void updatePresence();
    void applicationActivated();
    void setShockStart(std::optional<double> start);

    Services services_;
    Actions actions_;
    std::unique_ptr<PointerState> pointer_;
    std::optional<double> bootStart_;
    std::optional<double> shockStart_;
    QScrollArea* scroller_;
    ModuleRail* rail_;
    QWidget* stack_;
    // The ground over a screen just shown, fading away.
    QPointer<QWidget> veil_;
    // Hands the allocator's free pages back once a left screen is gone and the work it left
    // behind (a scan's last steps, a listing) has ended: freed then, they would stay in the heap.
    QTimer* idleGiveBack_;
    std::map<AppModule, QWidget*> screens_;
    // Where the keyboard last stood in each module's screen.
    std::map<AppModule, StopPlace> lastStops_;
    CleanupScreen* cleanup_ = nullptr;
    QPointer<BootSequence> boot_;
    bool launched_ = false;
};

} // namespace vuzavo
