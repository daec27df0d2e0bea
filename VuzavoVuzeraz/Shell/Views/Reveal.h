#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QDBusConnection;

namespace vuzavo {

// Shows a file or folder in the desktop's file manager, selected: the freedesktop.org
// FileManager1 "ShowItems" call on the session bus; when no file manager answers there, the
// parent folder opened with xdg-open; when neither exists, one log line and nothing else.
struct Reveal {
    enum class Outcome { fileManager, parentOpened, unavailable };

    // What the reveal goes through. The live form: the session bus, xdg-open found on PATH and the
    // process runner on a worker thread.
    struct Services {
        std::function<QDBusConnection()> bus;
        QString opener; // absolute path of the opening tool; empty when there is none
        // Starts the tool with these arguments (argument vector, no shell) and does not wait.
        std::function<void(const std::vector<std::string>&)> start;

        static Services live();
    };

    // Returns at once; `done`, when given, runs on the calling thread once the outcome is known.
    static void show(const QString& path, std::function<void(Outcome)> done = {});
    static void show(const QString& path, const Services& services, std::function<void(Outcome)> done = {});
};

} // namespace vuzavo
