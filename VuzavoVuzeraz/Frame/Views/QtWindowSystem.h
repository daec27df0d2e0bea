#pragma once

#include "VuzavoVuzeraz/Frame/AppLifecycle.h"

#include <QObject>

#include <functional>

namespace vuzavo {

// The application's top-level widgets as the window lifecycle sees them. Its event filter turns
// window closes, activations and visibility changes into the lifecycle's notifications. Linux
// has no Dock icon to hide: a window in the task bar is the regular state, no window the
// accessory one. Qt's own quit on the last closed window is turned off; the lifecycle decides.
class QtWindowSystem : public QObject, public WindowSystem {
    Q_OBJECT
public:
    // Watches the application's windows for `lifecycle`; `quit` ends the application (by default
    // a queued QCoreApplication::quit).
    explicit QtWindowSystem(AppLifecycle& lifecycle, std::function<void()> quit = {});
    ~QtWindowSystem() override;

    std::vector<WindowInfo> windows() const override;
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    void activate() override;
    void performClose(std::uintptr_t handle) override;
    void makeKeyAndOrderFront(std::uintptr_t handle) override;
    void showApplicationIcon() override;
    void quit() override;

    ActivationPolicy policy() const { return policy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppLifecycle& lifecycle_;
    std::function<void()> quit_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
};

} // namespace vuzavo
