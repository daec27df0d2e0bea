#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <string_view>
#include <vector>

namespace vuzavo {

class AppNavigation;

// The main window "main": 1180 by 740 points at first, dark, with
// the application menu (About, Quit) and the Modules menu that switches modules with Ctrl-0 to
// Ctrl-8 in rail order. It holds the main view; closing it deletes it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1180, 740};
    // Small enough that the whole window, its menu bar included (about 560 points high), fits a
    // 900 by 600 screen or a 1366 by 768 laptop at 125 %; the modules' layouts give way down to it.
    static constexpr QSize minimumContentSize{800, 536};

    MainWindow(QWidget* content, AppNavigation& navigation, std::function<void()> openAbout,
               std::function<void()> quit);

    QAction* moduleAction(int index) const { return moduleActions_.at(std::size_t(index)); }
    QAction* aboutAction() const { return about_; }
    QAction* quitAction() const { return quit_; }

private:
    std::vector<QAction*> moduleActions_;
    QAction* about_ = nullptr;
    QAction* quit_ = nullptr;
};

// The application's two windows: any number of main windows (a new one when the last was closed)
// and the one About window "about", centred and sized to its content. Windows still open when this
// goes away are deleted with it.
class AppWindows : public QObject {
    Q_OBJECT
public:
    // `mainContent` builds the main view of a new main window; `quit` asks the application to quit.
    AppWindows(std::function<QWidget*()> mainContent, AppNavigation& navigation, std::function<void()> quit);
    ~AppWindows() override;

    // Opens a window by identifier: "main" opens a new main window, "about" shows the About window
    // (bringing it forward when open). Other identifiers do nothing.
    void open(std::string_view identifier);
    MainWindow* openMain();
    QWidget* openAbout();

    QWidget* about() const { return about_; }
    std::vector<MainWindow*> mainWindows() const;

private:
    std::function<QWidget*()> mainContent_;
    AppNavigation& navigation_;
    std::function<void()> quit_;
    std::vector<QPointer<MainWindow>> mains_;
    QPointer<QWidget> about_;
};

// Dark colours for the standard widgets (menus, scroll bars, text fields) of the whole application.
void applyDarkAppearance();

} // namespace vuzavo
