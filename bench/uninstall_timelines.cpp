// How an install's folder is judged on real files with real pauses: the times are those the file
// system keeps, not planted. Each timeline is a home with ~/opt/rivo-3.1 unpacked at the start (a
// program, a library, notes, an icon, a font, a translation, a stock plugin and a pack) and what
// the user and the program did to it later, seconds to minutes apart; all run side by side, so the
// whole takes as long as the longest (8 minutes and a few seconds). Each verdict is printed beside
// the one meant: the root taken, or offered naming the user's files first.
// Usage: uninstall_timelines [folder to work in; default $TMPDIR or /tmp]
#include "DaziruUninstall/FolderContents.h"
#include "DaziruUninstall/ProgramFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace daziru::uninstall;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Missing parent folders are made first, so a relative path of any depth works. The permissions
// replace the file's whole mode after the writing, so the umask has no say: 0600 by default, 0700
// with executable.
void write(const std::string& path, const std::string& contents,
           fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    fs::permissions(path, perms);
}

const auto executable = fs::perms::owner_all;

// One simulated home and the verdict meant for it. The steps get the Timeline as an argument, so
// one function such as selfUpdate serves several homes.
struct Timeline {
    std::string name;
    std::string home;
    std::string root;
    // Each time counts from the common start, not from the step before: an update 2 s after a
    // script at 7 min is entered as 7min + 2s.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void(const Timeline&)>>> steps;
    bool taken = false;
    // Compared in this order with the start of the list of named files; ignored when the root is
    // taken.
    std::vector<std::string> first; // below the root

    std::string in(const std::string& relative) const { return root + "/" + relative; }
};

void unpack(const Timeline& t) {
    write(t.in("bin/rivo"), "#!/bin/sh\necho rivo\n", executable);
    // The literal is split because E is a hex digit and would be read as part of the \x7f escape.
    write(t.in("lib/librivo.so"), std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(4000, '\0'));
    write(t.in("README"), "Rivo 3.1\n");
    write(t.in("LICENSE"), "MIT License\n");
    write(t.in("share/icons/rivo.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR");
    write(t.in("share/fonts/rivo.ttf"), "OTTOfont");
    write(t.in("share/locale/de/LC_MESSAGES/rivo.mo"), "\xde\x12\x04\x95" "catalog");
    write(t.in("plugins/core.py"), "#!/usr/bin/env python3\nprint('core')\n", executable);
    // The explicit length 4 keeps the zero bytes; without it the string would end at the first of
    // them.
    write(t.in("resources/app.pak"), std::string("\x04\0\0\0", 4) + "pak");
}

// The user's script with an interpreter line.
std::function<void(const Timeline&)> script(const std::string& relative) {
    // The path is captured by value because the step runs long after this call has returned.
    return [relative](const Timeline& t) { write(t.in(relative), "#!/bin/sh\nrsync -a ~/notes/ backup:/notes/\n", executable); };
}

// The program writes bin/.rivo.new and renames it over bin/rivo.
void selfUpdate(const Timeline& t) {
    // The rename puts a newly created file in place of bin/rivo, so that file gets new times while
    // the rest of the install keeps its own.
    write(t.in("bin/.rivo.new"), "#!/bin/sh\necho rivo 3.2\n", executable);
    fs::rename(t.in("bin/.rivo.new"), t.in("bin/rivo"));
}

// A mode change renews a file's status change time but leaves its modification time and contents
// alone. The user's files below the root are touched along with the stock ones.
void chmodAll(const Timeline& t) {
    for (const auto& entry : fs::recursive_directory_iterator(t.root)) {
        if (entry.is_regular_file()) fs::permissions(entry.path(), fs::perms::group_read, fs::perm_options::add);
    }
}

// Sets access and modification time to a whole second. The status change time can't be set this
// way: the kernel moves it to the present.
void setTimes(const std::string& path, std::time_t modified) {
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

// Exits with 0 when all verdicts are as meant, 1 when one differs and 2 when no work folder could
// be made.
int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X in place, so work then holds the real folder name. It makes no
    // parents: the folder given must exist.
    std::string work = (argc > 1 ? std::string(argv[1]) : std::string(tmp ? tmp : "/tmp")) + "/uninstall-timelines-XXXXXX";
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    // The home's folder is a number below 1000000 derived from the name, so two timelines with the
    // same name would share one home.
    const auto at = [&](const std::string& name) {
        Timeline t;
        t.name = name;
        t.home = work + "/" + std::to_string(std::hash<std::string>()(name) % 1000000);
        t.root = t.home + "/opt/rivo-3.1";
        return t;
    };
    const std::string sync = "plugins/my_sync.sh";
    std::vector<Timeline> timelines;
    const auto add = [&](const std::string& name, decltype(Timeline::steps) steps, bool taken,
                         std::vector<std::string> first) {
        Timeline t = at(name);
        t.steps = std::move(steps);
        t.taken = taken;
        t.first = std::move(first);
        timelines.push_back(std::move(t));
    };
    add("nothing added", {}, true, {});
    add("the program replaced itself 1 min later", {{1min, selfUpdate}}, true, {});
    add("the user's script 1 s after the unpacking (within its moments)", {{1s, script(sync)}}, true, {});
    // Differs from the timeline above just in the delay, 3 s instead of 1 s, and expects the
    // opposite verdict.
    add("the user's script 3 s after the unpacking", {{3s, script(sync)}}, false, {sync});
    add("the user's script at 7 min, the program replaced itself 2 s later",
        {{7min, script(sync)}, {7min + 2s, selfUpdate}}, false, {sync});
    add("my_tool.py at 1 min, the program replaced itself 2 min later",
        {{1min, script("plugins/my_tool.py")}, {3min, selfUpdate}}, false, {"plugins/my_tool.py"});
    add("my_tool.py at 1 min, the program replaced itself 4 min later",
        {{1min, script("plugins/my_tool.py")}, {5min, selfUpdate}}, false, {"plugins/my_tool.py"});
    add("my_first.py at 4 min, my_second.py at 8 min",
        {{4min, script("plugins/my_first.py")}, {8min, script("plugins/my_second.py")}}, false,
        {"plugins/my_first.py", "plugins/my_second.py"});
    add("an update at 30 s, my_a.py 3 min and my_b.py 6 min after it",
        {{30s, selfUpdate}, {3min + 30s, script("plugins/my_a.py")}, {6min + 30s, script("plugins/my_b.py")}}, false,
        {"plugins/my_a.py", "plugins/my_b.py"});
    // After the chmod the script and the stock files share nearly the same status change time, so
    // that time can't tell them apart.
    add("the user's script at 1 min, chmod -R at 2 min", {{1min, script(sync)}, {2min, chmodAll}}, false, {sync});
    add("a year-old script restored with cp -p at 1 min",
        {{1min,
          [](const Timeline& t) {
              write(t.home + "/Documents/my_sync.sh", "#!/bin/sh\necho mine\n", executable);
              setTimes(t.home + "/Documents/my_sync.sh", std::time(nullptr) - 365 * 86400);
              fs::copy_file(t.home + "/Documents/my_sync.sh", t.in("plugins/my_sync.sh"));
              // The copy gets fresh times of its own, so the old one is set again. Its
              // modification time is then a year older than the install, though the file arrived a
              // minute after it.
              setTimes(t.in("plugins/my_sync.sh"), std::time(nullptr) - 365 * 86400);
          }}},
        false, {sync});
    // A rename keeps the modification time from 5 s, so that time doesn't show that the script
    // came in at 1 min.
    add("a script written in Documents at 5 s, moved in at 1 min",
        {{5s, [](const Timeline& t) { write(t.home + "/Documents/my_sync.sh", "#!/bin/sh\necho mine\n", executable); }},
         {1min, [](const Timeline& t) { fs::rename(t.home + "/Documents/my_sync.sh", t.in("plugins/my_sync.sh")); }}},
        false, {sync});
    add("the stock plugin edited at 1 min, its time put back",
        {{1min,
          [](const Timeline& t) {
              // Read before the append, which renews the modification time.
              struct stat before {};
              ::stat(t.in("plugins/core.py").c_str(), &before);
              std::ofstream(t.in("plugins/core.py"), std::ios::app) << "print('mine')\n";
              setTimes(t.in("plugins/core.py"), before.st_mtime);
          }}},
        false, {"plugins/core.py"});

    struct Event {
        std::chrono::milliseconds at;
        const Timeline* timeline;
        const std::function<void(const Timeline&)>* step;
    };
    // The events point into timelines, which must not grow from here on: a reallocation would
    // leave the pointers dangling.
    std::vector<Event> events;
    for (const auto& t : timelines) {
        for (const auto& [when, step] : t.steps) events.push_back({when, &t, &step});
    }
    // Many steps share a moment such as 1 min; the stable sort keeps those in the order they were
    // added.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    std::printf("working in %s; the last step %lld s after the unpacking\n", work.c_str(),
                events.empty() ? 0LL : static_cast<long long>(events.back().at.count() / 1000));
    const auto start = std::chrono::steady_clock::now();
    for (const auto& t : timelines) unpack(t);
    // Waiting for absolute times keeps the duration of earlier steps from adding up. A step whose
    // time has passed runs at once.
    for (const auto& event : events) {
        std::this_thread::sleep_until(start + event.at);
        (*event.step)(*event.timeline);
    }
    // The returned mask tells whether the file system supplied a birth time. The probe starts
    // zeroed, so a failed call reads as not kept.
    struct statx probe {};
    ::statx(AT_FDCWD, timelines.front().in("README").c_str(), 0, STATX_BTIME, &probe);
    std::printf("birth times %s\n\n", (probe.stx_mask & STATX_BTIME) ? "kept" : "not kept by this file system");

    int wrong = 0;
    for (const auto& t : timelines) {
        const auto places = LinuxPlaces::of(t.home, work + "/system");
        const std::string program = t.in("bin/rivo");
        const auto place = ProgramFolder::of(places, program, {"Rivo", program}, false, {});
        std::vector<std::string> named;
        if (place.offered) {
            // Cuts the root and its slash, so root/plugins/core.py becomes plugins/core.py, the
            // form used in first.
            for (const auto& path : place.offered->notKnown) named.push_back(path.substr(t.root.size() + 1));
        }
        const bool taken = place.url == t.root;
        // The user's files must lead the list, and more may follow: with my_a.py and my_b.py
        // meant, a third name after them passes, but one before them fails. The size check comes
        // first because std::equal would otherwise read past the end of a shorter list.
        const bool asMeant = taken == t.taken &&
                             (taken || (named.size() >= t.first.size() &&
                                        std::equal(t.first.begin(), t.first.end(), named.begin())));
        wrong += asMeant ? 0 : 1;
        std::printf("%-4s %s\n     %s", asMeant ? "ok" : "NOT", t.name.c_str(),
                    taken ? "taken" : place.offered ? "offered, naming:" : "neither taken nor offered");
        for (const auto& path : named) std::printf(" %s", path.c_str());
        std::printf("\n");
    }
    fs::remove_all(work);
    std::printf("\n%d of %zu as meant\n", int(timelines.size()) - wrong, timelines.size());
    return wrong == 0 ? 0 : 1;
}
