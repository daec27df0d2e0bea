#pragma once

#include <QObject>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

struct LaunchHooks;

// The state behind the menu bar item. So far it holds the one setting the window lifecycle
// needs: whether the application keeps running in the menu bar after its last window closes.
// One per process (the application lifecycle makes it), used on the main thread.
class MonitorModel : public QObject {
    Q_OBJECT
public:
    // keepsInMenuBar starts from the launch hook DAZIRU_KEEP_IN_MENUBAR ("0" or "1"; other values
    // are ignored), else the stored Bool "keepInMenuBar", else true. Reading it stores nothing.
    MonitorModel(daziru::platform::UserDefaults& defaults, const LaunchHooks& hooks);
    // No launch hooks.
    explicit MonitorModel(daziru::platform::UserDefaults& defaults);

    bool keepsInMenuBar() const { return keepsInMenuBar_; }
    // Stores the value under "keepInMenuBar" at every call; notifies only on a change.
    void setKeepsInMenuBar(bool keeps);

signals:
    void keepsInMenuBarChanged();

private:
    daziru::platform::UserDefaults& defaults_;
    bool keepsInMenuBar_;
};

} // namespace vuzavo
