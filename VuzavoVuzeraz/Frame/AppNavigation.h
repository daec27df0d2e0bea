#pragma once

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/AppModule.h"
#include "VuzavoVuzeraz/Shell/ModuleNavigator.h"

#include <QObject>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

class SoundEngine;
struct LaunchHooks;

// Which module is on screen and whether the rail is collapsed. One per process, used on the main
// thread; signals fire only on real changes, and the views animate them with the animation the
// model chose for the change.
class AppNavigation : public QObject, public ModuleNavigator {
    Q_OBJECT
public:
    static AppNavigation& shared();

    // The start module comes from the module hook (else Cleanup under the autoscan hook, else
    // Full Care); the rail from the rail hook ("collapsed", "expanded"), else the stored
    // "railCollapsed".
    AppNavigation(daziru::platform::UserDefaults& defaults, SoundEngine& sound, const LaunchHooks& hooks);

    AppModule module() const override { return module_; }
    bool railCollapsed() const { return railCollapsed_; }

    // Switches module with an animation and one tick; the current module changes nothing.
    void show(AppModule module) override;
    // Flips the rail, stores the choice and gives haptic feedback.
    void toggleRail();

    // The animations of the last module switch and rail toggle.
    Animation switchAnimation() const { return switchAnimation_; }
    Animation railAnimation() const { return railAnimation_; }

signals:
    void moduleChanged();
    void railCollapsedChanged();

private:
    daziru::platform::UserDefaults& defaults_;
    SoundEngine& sound_;
    AppModule module_;
    bool railCollapsed_;
    Animation switchAnimation_ = Animation::spring(0.45, 0.85);
    Animation railAnimation_ = Animation::spring(0.4, 0.82);
};

} // namespace vuzavo
