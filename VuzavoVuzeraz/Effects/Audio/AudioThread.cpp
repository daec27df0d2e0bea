#include "VuzavoVuzeraz/Effects/Audio/AudioThread.h"

#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <cstdio>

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

void AudioThread::adopt(QObject* sink) {
    std::erase_if(sinks_, [](const QPointer<QObject>& kept) { return kept.isNull(); });
    sinks_.emplace_back(sink);
}

// The sinks close on their own thread before the audio system goes away with the application.
void AudioThread::shutDown() {
    if (ended_.load()) return;
    run([this] {
        for (auto& sink : sinks_) delete sink.data();
        sinks_.clear();
    });
    ended_.store(true);
    thread_.quit();
    thread_.wait();
}

} // namespace vuzavo

namespace vuzavo {

namespace {

QtMessageHandler previousHandler = nullptr;

void withoutPulseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("PulseAudioService:"))) return;
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

} // namespace

// Without a sound server Qt's PulseAudio layer writes a warning of its own when it first looks;
// the sound engine says it in its own line ("sound: no output device").
QAudioDevice AudioThread::defaultOutput() {
    previousHandler = qInstallMessageHandler(withoutPulseWarnings);
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    qInstallMessageHandler(previousHandler);
    return device;
}

} // namespace vuzavo
