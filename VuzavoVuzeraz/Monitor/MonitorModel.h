#pragma once

#include <QObject>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

// The state behind the menu bar item. So far it holds the one setting the window lifecycle
// needs: whether the application keeps running in the menu bar after its last window closes.
// One per process, used on the main thread.
class MonitorModel : public QObject {
    Q_OBJECT
public:
    static MonitorModel& shared();

    // keepsInMenuBar starts from DAZIRU_KEEP_IN_MENUBAR ("0" or "1"; other values are ignored),
    // else the stored Bool "keepInMenuBar", else true. Reading it stores nothing.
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
