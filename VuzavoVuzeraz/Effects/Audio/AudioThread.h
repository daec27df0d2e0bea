#pragma once

#include <QAudioDevice>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

namespace vuzavo {

// The thread on which every audio sink of the application lives and is fed: the synthesiser's
// render calls and the clips' reads run here, away from the interface's painting. Started on first
// use; when the application quits, its sinks are closed and the thread ends.
class AudioThread {
public:
    static AudioThread& shared();

    // Runs `work` on the audio thread and waits for it (at once when called there); false once
    // the thread has ended.
    bool run(const std::function<void()>& work);
    // Takes a sink made on the audio thread into the set that is closed when the application
    // quits (a sink cannot be a child of one object: Qt gives its own children the same parent).
    void adopt(QObject* sink);

    // The desktop's default output; null when there is none (no sound server, no card).
    static QAudioDevice defaultOutput();

private:
    AudioThread();
    void shutDown();

    QThread thread_;
    QObject* home_;                       // lives on the audio thread: the context of run()
    std::vector<QPointer<QObject>> sinks_; // touched on the audio thread only
    std::atomic<bool> ended_{false};
};

} // namespace vuzavo
