#include "VuzavoVuzeraz/Effects/Audio/AudioThread.h"

#include <QCoreApplication>

namespace vuzavo {

AudioThread& AudioThread::shared() {
    // Kept to the end of the process: sinks may still be deleted through it while it winds down.
    static auto* thread = new AudioThread;
    return *thread;
}

AudioThread::AudioThread() : home_(new QObject) {
    thread_.setObjectName(QStringLiteral("audio"));
    home_->moveToThread(&thread_);
    thread_.start(QThread::TimeCriticalPriority);
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { shutDown(); });
    }
}

bool AudioThread::run(const std::function<void()>& work) {
    if (ended_.load()) return false;
    if (QThread::currentThread() == &thread_) {
        work();
        return true;
    }
    QMetaObject::invokeMethod(home_, work, Qt::BlockingQueuedConnection);
    return true;
}

// The sinks close on their own thread before the audio system goes away with the application.
void AudioThread::shutDown() {
    if (ended_.load()) return;
    run([this] {
        const QObjectList sinks = home_->children();
        qDeleteAll(sinks);
    });
    ended_.store(true);
    thread_.quit();
    thread_.wait();
}

} // namespace vuzavo
