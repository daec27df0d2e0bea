/*
 * Keeps settings as one JSON object in memory, backed by a file that is read at construction and
 * rewritten whole by changed(). A file that exists but cannot be used is renamed before the store
 * starts empty, so the next write does not destroy it. Failures are logged, and the store carries
 * on with what it holds in memory. The process-wide store sits behind a mutex and is built on
 * first use, unless setStandardDefaults() has put another one there.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

namespace daziru::platform {

using nlohmann::json;

namespace {

// Local time to the second, so two files set aside within one second get the same text and
// setAside() needs its counter.
std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// Keeps a file we cannot use for later inspection instead of overwriting it.
void setAside(const std::string& path, const std::string& why) {
    std::string base = path + ".corrupt-" + timestamp();
    std::string aside = base;
    // rename() replaces an existing target silently, so a taken name moves on to base-2, base-3
    // and so on.
    for (int counter = 2; existsNoFollow(aside) && counter < 1000; ++counter)
        aside = base + "-" + std::to_string(counter);
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        logLine("defaults", path + " " + why + ", kept as " + aside + "; starting empty");
    } else {
        logLine("defaults", path + " " + why + " and cannot be set aside (" + errnoText(errno) + "); starting empty");
    }
}

// The stored object, or an empty one when there is no usable file.
json load(const std::string& path) {
    auto text = readOutsideFile(path);
    if (!text) {
        int error = text.error();
        // A missing file is an ordinary first start: there is nothing to keep and nothing to log.
        if (error == ENOENT) return json::object();
        if (error == EINVAL)
            setAside(path, "is not a regular file");
        else if (error == EFBIG)
            setAside(path, "is too large");
        else
            setAside(path, "cannot be read (" + errnoText(error) + ")");
        return json::object();
    }
    // Values nested this deep would overflow the stack when written back or freed.
    if (!jsonNestingWithin(*text)) {
        setAside(path, "is nested too deeply");
        return json::object();
    }
    json parsed = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        setAside(path, "is not valid JSON");
        return json::object();
    }
    // Valid JSON such as [1, 2] is refused too, because settings need keys at the top level.
    if (!parsed.is_object()) {
        setAside(path, "does not hold a JSON object");
        return json::object();
    }
    return parsed;
}

struct StandardStore {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> current;
};

// Allocated once and never freed, so code running during static destruction can still use the
// mutex and the store.
StandardStore& standardStore() {
    static auto* store = new StandardStore;
    return *store;
}

} // namespace

JsonFileDefaults::JsonFileDefaults(std::string path) : path_(std::move(path)) {
    struct stat info {};
    // load() would get EINVAL for a folder and rename it with all it holds, so a folder has to be
    // caught before.
    if (::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        logLine("defaults", path_ + " is a folder; settings are kept in memory only");
        return;
    }
    *values_ = load(path_);
}

void JsonFileDefaults::changed() {
    // Text that is not UTF-8 must not make the whole store unwritable: it is replaced.
    std::string text = values_->dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    auto slash = path_.rfind('/');
    // A file directly under "/" would give an empty parent path, and a bare file name has no
    // parent to make.
    if (slash != std::string::npos && slash > 0) {
        if (auto error = makeFolders(path_.substr(0, slash), 0700)) {
            logLine("defaults", "cannot write " + path_ + ": " + error.message());
            return;
        }
    }
    if (auto error = writeFileAtomically(path_, text, 0600)) {
        logLine("defaults", "cannot write " + path_ + ": " + error.message());
    }
}

std::string standardDefaultsPath() {
    std::string config;
    // The program's own settings stay in the user's configuration, also under a stand-in home.
    if (auto value = processEnvValue("XDG_CONFIG_HOME"); value && !value->empty() && value->front() == '/') {
        config = *value;
    } else {
        config = processHomeFolder();
        config = (config == "/" ? std::string() : config) + "/.config";
    }
    return withoutTrailingSlashes(config) + "/VuzavoVuzeraz/defaults.json";
}

// The lock covers finding or creating the store, not its later use, and the returned reference
// keeps nothing alive.
UserDefaults& standardDefaults() {
    StandardStore& store = standardStore();
    std::lock_guard lock(store.mutex);
    if (!store.current) store.current = std::make_shared<JsonFileDefaults>(standardDefaultsPath());
    return *store.current;
}

std::shared_ptr<UserDefaults> setStandardDefaults(std::shared_ptr<UserDefaults> defaults) {
    StandardStore& store = standardStore();
    std::lock_guard lock(store.mutex);
    // After the swap the parameter holds the previous store, or null if there was none, so a
    // caller can put it back later. Passing null makes the next standardDefaults() build the file
    // store again.
    std::swap(store.current, defaults);
    return defaults;
}

} // namespace daziru::platform
