#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace vuzavo {

// One application per user session. The first start holds a lock in the session's runtime
// folder and listens on a socket beside it; a later start finds the lock taken, asks the running
// one over the socket to show its window and ends. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        first,    // this process runs the application; `onShow` is called for each later start
        raised,   // a running one was asked to show its window: end this process
        unreached // a running one holds the lock but did not answer
    };

    // `folder`: the private folder for the lock and the socket (made 0700 when missing; refused
    // when another user owns it or others may write to it).
    explicit SingleInstance(std::string folder);
    ~SingleInstance() override;

    // Takes the lock or asks the holder to show its window; waits up to `patience` seconds for a
    // holder that is still starting.
    Role claim(double patience = 3);
    // Called on the main thread when a later start asks for the window.
    void setOnShow(std::function<void()> onShow) { onShow_ = std::move(onShow); }

    // The runtime folder of the session ($XDG_RUNTIME_DIR/VuzavoVuzeraz), or empty without one.
    static std::string sessionFolder();
    // Whether a start with these environment variables is a run of its own that neither asks
    // nor answers: a scripted run, named by any DAZIRU_ hook but those that only set how the
    // application sounds or starts (DAZIRU_BOOT, DAZIRU_MUTE, DAZIRU_VOICE_VOLUME), which a
    // user may set for every start.
    static bool runsApart(const std::vector<std::string>& variableNames);

private:
    void accept();

    std::string folder_;
    int lock_ = -1;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onShow_;
};

} // namespace vuzavo
