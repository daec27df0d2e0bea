#pragma once

#include <QString>

#include <optional>

namespace vuzavo {

// The application's progress on its launcher, where docks and task managers show it (Plasma's
// task manager, Dash to Dock, Plank, Unity): the com.canonical.Unity.LauncherEntry "Update"
// signal on the session bus. Without a session bus it does nothing. Main thread.
class LauncherEntry {
public:
    // `desktopId`: the desktop entry's file name, which names the launcher.
    explicit LauncherEntry(QString desktopId = QStringLiteral("VuzavoVuzeraz.desktop"));

    // A fraction from 0 to 1 shows the progress; none hides it. Only changes are sent.
    void setProgress(std::optional<double> progress);
    // Signals sent so far.
    int sent() const { return sent_; }

private:
    QString uri_;
    std::optional<double> shown_;
    int sent_ = 0;
};

} // namespace vuzavo
