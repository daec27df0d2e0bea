// Measures the Contacts list over generated address books at the main window's size (1180 x
// 740, offscreen): the time to the first painted frame of the duplicates tab (the screen made
// over a ready model, laid out and painted once) and the paint time of the list over 200 scroll
// steps of 120 points (mean and 95th percentile), each as wall time and as the main thread's
// processor time. The model is read and analysed beforehand. Each size runs in a process of its
// own, so that the heap a larger book leaves behind does not weigh on the next one's first frame.
//
//   contacts_list [--groups G ...] [--issues N]     (default: --groups 20 600 6000 60000 --issues 300)
//
// With several sizes it ends with each size's first frame over the smallest one's, in wall and
// processor time (the aim: at most 1.5 at every size).
//
//   contacts_list --load [--groups G] [--issues N] [--size W H] [--shots DIR]
//                                   (default: --groups 60000 --issues 0, 140,000 cards, 1180 x 740)
//
// With --load it opens the screen as the application does instead: the screen shown, the book read
// and analysed on the workers, handed to the screen and the list filled, while a timer on the main
// thread asks for a frame every 10 ms. It prints the longest time between two frames (and the
// longest while the analysis ran, before the hand-over), how many took more than 100 ms (after the
// hand-over began, and before), and when the list was ready and filled (its cards painted), from
// the read's start, and the turns of 2 ms or more (receiver and event type) in the gap that ended
// at the first frame of the ready phase and in the longest gap. With --shots it writes what the
// window showed at the first three frames of the filled list and once it rested (frame1.png ...
// rested.png; on the display in DISPLAY, if any).

#include "VuzavoVuzeraz/Contacts/Views/ContactsList.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsListBody.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"
#include "tests/VuzavoVuzerazCore/ContactsRig.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::contacts::ContactSnapshot;

namespace {

double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall time and this thread's processor time of `work` (the second tells on a busy machine).
struct Times {
    double wall, cpu;
};
Times timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadMs();
    work();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            threadMs() - cpu};
}

struct Summary {
    double median, mean, p95;
};
Summary summary(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], std::accumulate(values.begin(), values.end(), 0.0) / double(values.size()),
            values[values.size() * 95 / 100]};
}

void measure(int groups, int issues) {
    ContactsRig rig;
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(longAddressBook(groups, issues));
    auto model = rig.ready();
    QImage frame(1180, 740, QImage::Format_ARGB32_Premultiplied);

    std::vector<double> firstWall, firstCpu;
    for (int run = 0; run < 9; ++run) {
        const Times t = timed([&] {
            ContactsView view(*model);
            view.resize(1180, 740);
            view.show();
            view.render(&frame);
        });
        firstWall.push_back(t.wall);
        firstCpu.push_back(t.cpu);
    }

    ContactsView view(*model);
    view.resize(1180, 740);
    view.show();
    QApplication::processEvents();
    ContactsListBody* body = view.list()->body();
    QScrollBar* bar = body->verticalScrollBar();
    std::vector<double> wall, cpu;
    for (int step = 0; step < 200; ++step) {
        int next = bar->value() + 120;
        if (next > bar->maximum()) next = 0;
        bar->setValue(next);
        const Times t = timed([&] { body->viewport()->repaint(); });
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    const Summary w = summary(wall), c = summary(cpu);
    std::printf("groups %5d (%zu cards)  first frame %7.2f ms (cpu %7.2f)   scroll paint mean %6.2f ms  p95 %6.2f ms"
                "  (cpu mean %6.2f  p95 %6.2f)\n",
                groups, body->entries().size(), summary(firstWall).median, summary(firstCpu).median, w.mean, w.p95,
                c.mean, c.p95);
}

// Times each event the main thread handles, so that a long gap between frames can be told apart:
// the turns that took longest are printed with the events they held (receiver and event type).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    struct Handled {
        double at, ms;
        int depth;
        std::string what;
    };
    std::vector<Handled> handled;
    bool notify(QObject* receiver, QEvent* event) override {
        const auto start = std::chrono::steady_clock::now();
        ++depth_;
        const bool done = QApplication::notify(receiver, event);
        --depth_;
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        if (ms >= 2 && recording)
            handled.push_back({std::chrono::duration<double, std::milli>(start.time_since_epoch()).count(), ms, depth_,
                               std::string(receiver->metaObject()->className()) + " " + std::to_string(int(event->type()))});
        return done;
    }
    bool recording = false;

private:
    int depth_ = 0;
};

// The screen opened on the book and the book read in the live way (workers, results posted to
// the main thread), with a frame asked every 10 ms.
int load(int groups, int issues, QSize size, const QString& shots) {
    ContactsRig rig;
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(longAddressBook(groups, issues));
    ContactsServices services = rig.services();
    services.scheduler = &Scheduler::main();
    ContactsModel model(rig.environment(), services, ContactsHooks::parse(rig.hooks));
    model.markStarted();
    ContactsView view(model);
    view.resize(size);
    view.show();
    QApplication::processEvents();
    ContactsListBody* body = view.list()->body();
    // What the window shows (not a fresh drawing of it), at the first frames of the filled list
    // and when it has rested.
    int shot = 0;
    const auto take = [&](const QString& name) {
        if (!shots.isEmpty()) view.screen()->grabWindow(view.winId()).save(shots + "/" + name + ".png");
    };

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto last = start;
    double longest = 0, longestBefore = 0, readyAt = -1, filledAt = -1;
    double readyGap = 0;
    double longestEnd = 0; // when the longest gap after the hand-over began ended (steady clock, ms)
    int over = 0, overBefore = 0, frames = 0;
    QTimer frame;
    frame.setInterval(10);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        ++frames;
        const double at = std::chrono::duration<double, std::milli>(now - start).count();
        // The gap that ends at the first frame of the ready phase holds the hand-over itself.
        if (readyAt < 0 && model.phase().kind == ContactsPhase::Kind::ready) {
            readyAt = at;
            readyGap = gap;
        }
        if (readyAt >= 0 && gap > longest)
            longestEnd = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
        (readyAt < 0 ? longestBefore : longest) = std::max(readyAt < 0 ? longestBefore : longest, gap);
        (readyAt < 0 ? overBefore : over) += gap > 100;
        if (readyAt >= 0 && shot < 3) take(QStringLiteral("frame%1").arg(++shot));
        view.update();
        const bool filled = readyAt >= 0 && !body->entries().empty() && body->paintedEntries() > 0;
        if (filledAt < 0 && filled) filledAt = at;
        if (filledAt >= 0 && at > filledAt + 1000) {
            take(QStringLiteral("rested"));
            QCoreApplication::quit();
        }
        if (at > 120000) QCoreApplication::quit();
    });
    frame.start();
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    app->recording = true;
    model.checkAccess();
    QApplication::exec();
    app->recording = false;
    // The turns of the longest gap, in their order, and the longest turns after the hand-over
    // began, with what they held (outermost first).
    if (readyAt >= 0) {
        const double origin = std::chrono::duration<double, std::milli>(start.time_since_epoch()).count();
        const auto turnsOf = [&](const char* name, double end, double gap) {
            std::printf("  %s (%.1f ms), its turns of 2 ms or more:", name, gap);
            for (const auto& turn : app->handled)
                if (turn.depth == 0 && turn.at >= end - gap && turn.at + turn.ms <= end)
                    std::printf(" %.1f ms (%s);", turn.ms, turn.what.c_str());
            std::printf("\n");
        };
        turnsOf("the gap that ended at the first ready frame", origin + readyAt, readyGap);
        turnsOf("the longest gap", longestEnd, longest);
    }
    if (readyAt >= 0) {
        const double begun = std::chrono::duration<double, std::milli>(start.time_since_epoch()).count() + readyAt -
                             longest - 20;
        std::vector<std::size_t> turns;
        for (std::size_t i = 0; i < app->handled.size(); ++i)
            if (app->handled[i].depth == 0 && app->handled[i].at >= begun && app->handled[i].ms >= 30) turns.push_back(i);
        std::sort(turns.begin(), turns.end(), [&](auto a, auto b) { return app->handled[a].ms > app->handled[b].ms; });
        for (std::size_t t = 0; t < std::min<std::size_t>(turns.size(), 8); ++t) {
            const auto& turn = app->handled[turns[t]];
            std::printf("  turn %.1f ms at %.6f s: %s\n", turn.ms, turn.at / 1000, turn.what.c_str());
            for (const auto& inner : app->handled)
                if (inner.depth > 0 && inner.depth <= 3 && inner.at >= turn.at && inner.at + inner.ms <= turn.at + turn.ms + 0.01)
                    std::printf("    %*s%.1f ms: %s\n", 2 * inner.depth, "", inner.ms, inner.what.c_str());
        }
    }
    std::printf("load %d groups (%zu cards listed as %zu entries): ready at %.0f ms, filled at %.0f ms; longest "
                "frame gap %.1f ms after the hand-over began (%.1f ms before), %d gaps over 100 ms after (%d before) in %d "
                "frames\n",
                groups, model.contactCount(), body->entries().size(), readyAt, filledAt, longest, longestBefore, over,
                overBefore, frames);
    return filledAt >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless a display is asked for (the window's shots under Xvfb).
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        std::none_of(argv + 1, argv + argc, [](const char* a) { return !std::strcmp(a, "--shots"); }))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<int> groups;
    int issues = -1;
    bool loading = false;
    QSize size(1180, 740);
    QString shots;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--load")) {
            loading = true;
        } else if (!std::strcmp(argv[i], "--size") && i + 2 < argc) {
            size = QSize(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
            i += 2;
        } else if (!std::strcmp(argv[i], "--shots") && i + 1 < argc) {
            shots = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--issues") && i + 1 < argc) issues = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--groups"))
            while (i + 1 < argc && argv[i + 1][0] != '-') groups.push_back(std::atoi(argv[++i]));
    }
    if (loading) {
        TimedApplication app(argc, argv);
        return load(groups.empty() ? 60000 : groups.front(), std::max(issues, 0), size, shots);
    }
    if (issues < 0) issues = 300;
    if (groups.empty()) groups = {20, 600, 6000, 60000};
    if (groups.size() > 1) {
        int failed = 0;
        struct Frame {
            int groups;
            double wall, cpu;
        };
        std::vector<Frame> frames;
        for (int g : groups) {
            std::string size = std::to_string(g), issueCount = std::to_string(issues);
            std::vector<char*> args{argv[0], const_cast<char*>("--groups"), size.data(),
                                    const_cast<char*>("--issues"), issueCount.data(), nullptr};
            // The child's line comes through a pipe, so that the ratios can be worked out here.
            int out[2];
            posix_spawn_file_actions_t actions;
            if (pipe(out) != 0 || posix_spawn_file_actions_init(&actions) != 0) return 1;
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, out[0]);
            pid_t child = 0;
            int status = 0;
            std::fflush(stdout);
            const bool started = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, args.data(), environ) == 0;
            posix_spawn_file_actions_destroy(&actions);
            close(out[1]);
            std::string line;
            char buffer[512];
            for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) line.append(buffer, std::size_t(n));
            close(out[0]);
            std::fputs(line.c_str(), stdout);
            if (!started || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ++failed;
                continue;
            }
            Frame frame{g, 0, 0};
            if (const auto at = line.find("first frame"); at != std::string::npos &&
                std::sscanf(line.c_str() + at, "first frame %lf ms (cpu %lf)", &frame.wall, &frame.cpu) == 2)
                frames.push_back(frame);
        }
        if (!frames.empty()) {
            std::printf("first frame over %d groups':", frames.front().groups);
            for (const Frame& frame : frames)
                std::printf("  %d: %.2fx (cpu %.2fx)", frame.groups, frame.wall / frames.front().wall,
                            frame.cpu / frames.front().cpu);
            std::printf("\n");
        }
        return failed ? 1 : 0;
    }
    QApplication app(argc, argv);
    measure(groups.front(), issues);
    return 0;
}
