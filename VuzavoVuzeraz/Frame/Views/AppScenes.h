#pragma once

#include <memory>

namespace vuzavo {

class AppDelegate;
class AppWindows;
class QtWindowSystem;

// The running application around its QApplication: the delegate, the window watcher and the
// windows, wired the way the executable starts them. Made after the QApplication.
class AppScenes {
public:
    AppScenes();
    ~AppScenes();
    AppScenes(const AppScenes&) = delete;
    AppScenes& operator=(const AppScenes&) = delete;

    // The launch: the delegate's steps (log redirect, scripted-test activity), the dark look and
    // the main window, whose view then starts the rest.
    void launch();

    AppDelegate& delegate() const { return *delegate_; }
    AppWindows& windows() const { return *windows_; }

private:
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<QtWindowSystem> windowSystem_;
    std::unique_ptr<AppWindows> windows_;
};

} // namespace vuzavo
