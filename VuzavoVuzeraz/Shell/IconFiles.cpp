#include "VuzavoVuzeraz/Shell/IconFiles.h"

#include "DaziruClutter/ImageDecoder.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/Log.h"

#include <QLoggingCategory>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

namespace vuzavo {

namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// What keeps a PNG icon from being shown, or nothing. Qt hands a file named ".png" to libpng
// whatever its first bytes ("Not a PNG file"), and one that is a PNG by its first bytes to libpng
// too; only other files are left to readers that fail quietly.
const char* pngFault(const std::string& path, bool byName) {
    std::array<unsigned char, kPngSignature.size()> head{};
    ssize_t got = -1;
    if (const int fd = daziru::platform::openLeavingAccessTime(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        fd >= 0) {
        got = ::read(fd, head.data(), head.size());
        ::close(fd);
    }
    const bool signedPng = got == static_cast<ssize_t>(head.size()) && head == kPngSignature;
    const bool namedPng = path.size() >= 4 && std::equal(path.end() - 4, path.end(), ".png", [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) == b;
                          });
    if (!signedPng) return byName && namedPng && got >= 0 ? "not PNG data" : nullptr;
    // The engine's decoder reads PNGs with libpng's errors turned into a quiet "no result".
    return daziru::clutter::ImageDecoder::decode(path, 1) ? nullptr : "damaged PNG data";
}

bool usable(const std::string& path, std::string_view topic, bool byName) {
    quietenImageReaders();
    const char* fault = pngFault(path, byName);
    if (!fault) return true;
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard lock(mutex);
    if (logged.insert(std::string(topic) + '|' + path).second) {
        daziru::platform::logLine(topic, "cannot read " + path + ": " + fault);
    }
    return false;
}

} // namespace

bool iconFileUsable(const std::string& path) { return usable(path, "icons", true); }

bool pictureFileUsable(const std::string& path, std::string_view topic) { return usable(path, topic, false); }

void quietenImageReaders() {
    static std::once_flag once;
    std::call_once(once, [] {
        static QLoggingCategory::CategoryFilter previous = nullptr;
        previous = QLoggingCategory::installFilter([](QLoggingCategory* category) {
            if (previous) previous(category);
            // Qt's image readers report libpng's warnings at the info level of this category.
            if (std::strcmp(category->categoryName(), "qt.gui.imageio") == 0) category->setEnabled(QtInfoMsg, false);
        });
    });
}

} // namespace vuzavo
