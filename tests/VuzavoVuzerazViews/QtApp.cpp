#include "QtApp.h"

#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// One QApplication for the whole test program (the views need it; tests run offscreen).
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "VuzavoVuzerazViewsTests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Every test starts from a window opened without a key press, as a person's first window does:
// whether the keyboard is in use (rings shown, a sheet's control taking the keyboard at once) is
// never left over from the test before.
class FreshKeyboard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { vuzavo::paint::forgetKeyboardUse(); }
};

[[maybe_unused]] const bool freshKeyboard = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshKeyboard);
    return true;
}();

} // namespace

// Qt's own entry for a key typed through the window system: the shortcut map, then the override
// event (what QTest uses).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace vuzavo::testing {

void hover(QWidget* widget, bool inside) {
    if (inside) {
        const QPointF centre = QRectF(widget->rect()).center();
        QEnterEvent event(centre, widget->mapToGlobal(centre), widget->mapToGlobal(centre));
        QApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
}

void click(QWidget* widget, QPoint at) {
    QWidget* target = widget->childAt(at);
    QPoint local = at;
    if (target) {
        local = target->mapFrom(widget, at);
    } else {
        target = widget;
    }
    const QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void typeKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    if (!qt_sendShortcutOverrideEvent(widget, 0, key, modifiers, QString(), false, 1)) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &press);
    }
    // A modifier's own release no longer carries it.
    const Qt::KeyboardModifiers after = key == Qt::Key_Alt ? modifiers & ~Qt::AltModifier : modifiers;
    QKeyEvent release(QEvent::KeyRelease, key, after);
    QApplication::sendEvent(widget, &release);
}

bool onFullHDAtTwice() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && std::abs(screen->devicePixelRatio() - 2) < 0.01 && screen->geometry() == QRect(0, 0, 960, 540);
}

} // namespace vuzavo::testing
