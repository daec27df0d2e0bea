/*
 * Opens the monitor's detail window, made on the first show and reused after that, and tells the
 * model whether the detail is open. The frame reports closing and minimising back to the
 * controller, which passes them to the model. The window's geometry is stored on closing, or at
 * quit if it is still visible, and restored when the window is next made. Hooks can script a run:
 * they choose the section and range, send Escape or step through the sections.
 */
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailWindow.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailView.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

using daziru::platform::logLine;

// The window itself: Escape closes it as the close button does; closing and minimising are told
// to the controller.
class DetailWindowFrame : public QWidget {
public:
    explicit DetailWindowFrame(MonitorDetailWindow& controller) : controller_(controller) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // The controller is told first, while the window still stands on screen with the geometry
        // it is about to store.
        controller_.windowWillClose();
        event->accept();
    }
    void changeEvent(QEvent* event) override {
        // Maximising and restoring also arrive here and report false, which marks the detail as
        // open. The visibility test keeps a state change on a hidden window from doing that after
        // it was closed.
        if (event->type() == QEvent::WindowStateChange && isVisible()) controller_.windowMinimised(isMinimized());
        QWidget::changeEvent(event);
    }

private:
    MonitorDetailWindow& controller_;
};

// "system monitor" -> "System Monitor".
QString capitalised(const QString& words) {
    // Empty parts are kept, so double spaces survive the join. The rest of each word is lowered:
    // "CPU load" becomes "Cpu Load".
    QStringList parts = words.split(QLatin1Char(' '));
    for (QString& part : parts)
        if (!part.isEmpty()) part = part.left(1).toUpper() + part.mid(1).toLower();
    return parts.join(QLatin1Char(' '));
}

} // namespace

MonitorDetailWindow::MonitorDetailWindow(MonitorModel& model, daziru::platform::UserDefaults& defaults,
                                         MonitorDetailHooks hooks, Scheduler& scheduler)
    : model_(model), defaults_(defaults), hooks_(hooks), tasks_(std::make_unique<TaskScope>(scheduler)) {
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        // A closed window has already stored its geometry in windowWillClose, so only one still
        // open needs it here.
        if (window_ && window_->isVisible()) storeGeometry();
    });
}

MonitorDetailWindow::~MonitorDetailWindow() {
    // The delayed callbacks capture this object and use the window, so their scope goes before the
    // window does.
    tasks_.reset();
    // The window has no parent to delete it. If it was never made the pointer is null and the
    // delete does nothing.
    delete window_.data();
}

void MonitorDetailWindow::makeWindow() {
    auto* window = new DetailWindowFrame(*this);
    window->setObjectName(QStringLiteral("monitor-detail"));
    window->setWindowTitle(text(QStringLiteral("app.name")) + QLatin1Char(' ') + capitalised(text(QStringLiteral("monitor.brand"))));
    window->setMinimumSize(leastSize);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, paint::colour(Theme::night));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Below its least size the content scrolls rather than squeezing its charts.
    auto* scroller = new QScrollArea(window);
    scroller->setObjectName(QStringLiteral("monitor-detail-scroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    view_ = new MonitorDetailView(model_, state_, hooks_.chartHover);
    // This replaces the minimum size the view set for itself. As the scroller resizes its widget,
    // the view grows with the window and scrolls only below this size.
    view_->setMinimumSize(leastUnscrolled);
    scroller->setWidget(view_);
    layout->addWidget(scroller);

    // Scripted runs always start centred at the default size and never use a stored frame.
    bool restored = false;
    if (!hooks_.section)
        if (auto stored = defaults_.dataValue(geometryKey))
            restored = window->restoreGeometry(QByteArray::fromStdString(*stored));
    if (!restored) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen)
            window->setGeometry(WindowPlacement::opening(screen->availableGeometry(), defaultSize, leastSize));
        else
            window->resize(defaultSize);
    }
    window_ = window;
}

void MonitorDetailWindow::show(MonitorSection section) {
    // The section is set before the window is made, because the view builds the page of the
    // current section at once. Otherwise a first show would also build the page of the section
    // chosen before.
    state_.setSection(section);
    logLine("monitor detail", "show " + std::string(rawValue(section)));
    if (!window_) makeWindow();
    model_.setDetailOpen(true);
    // Showing a minimised window leaves it minimised, so it has to be brought back to normal
    // first.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();

    if (hooks_.escape) {
        // The hook's delay is in milliseconds and the scheduler takes seconds: 1500 becomes 1.5.
        tasks_->after(MonitorDetailHooks::delayMilliseconds(*hooks_.escape) / 1000.0, [this] {
            logLine("monitor detail", "esc");
            if (!window_) return;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            QCoreApplication::sendEvent(window_, &press);
            // The press closes the window through its key handler, so the pointer is tested again
            // before the release is sent.
            if (window_) QCoreApplication::sendEvent(window_, &release);
        });
    }
}

void MonitorDetailWindow::runTestHooks() {
    if (!hooks_.section) return;
    // The range is set before the window is made, so the view's first cut already uses it.
    if (hooks_.range) state_.setRange(*hooks_.range);
    show(*hooks_.section);
    if (hooks_.cycle)
        tasks_->after(MonitorDetailHooks::delayMilliseconds(*hooks_.cycle) / 1000.0, [this] { cycle(0); });
}

void MonitorDetailWindow::cycle(std::size_t index) {
    // Each step shows one section and schedules the next; running past the last one ends the
    // chain.
    if (index >= allMonitorSections.size()) return;
    MonitorSection section = allMonitorSections[index];
    state_.setSection(section);
    logLine("detail", std::string(rawValue(section)));
    tasks_->after(cycleStep, [this, index] { cycle(index + 1); });
}

void MonitorDetailWindow::windowWillClose() {
    logLine("monitor detail", "closed");
    model_.setDetailOpen(false);
    storeGeometry();
}

void MonitorDetailWindow::windowMinimised(bool minimised) {
    // A minimised window counts as closed for the model, though the window itself is kept.
    model_.setDetailOpen(!minimised);
}

void MonitorDetailWindow::storeGeometry() {
    if (hooks_.section || !window_) return; // scripted runs store no frame
    QByteArray geometry = window_->saveGeometry();
    // The geometry is binary and may contain zero bytes, so its length is passed explicitly.
    defaults_.setData(geometryKey, std::string_view(geometry.constData(), std::size_t(geometry.size())));
}

} // namespace vuzavo
