#include "VuzavoVuzeraz/Shell/IconFiles.h"

#include "DaziruClutter/ImageDecoder.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <set>

namespace vuzavo {

namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Whether the file is a PNG by its first bytes whose data libpng cannot read. Qt's readers look
// at the first bytes before they hand a file to libpng, so only such a file makes libpng speak.
bool damagedPng(const std::string& path) {
    std::array<unsigned char, kPngSignature.size()> head{};
    ssize_t got = -1;
    if (const int fd = daziru::platform::openLeavingAccessTime(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        fd >= 0) {
        got = ::read(fd, head.data(), head.size());
        ::close(fd);
    }
    if (got != static_cast<ssize_t>(head.size()) || head != kPngSignature) return false;
    // The engine's decoder reads PNGs with libpng's errors turned into a quiet "no result".
    return !daziru::clutter::ImageDecoder::decode(path, 1);
}

} // namespace

bool iconFileUsable(const std::string& path) {
    if (!damagedPng(path)) return true;
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard lock(mutex);
    if (logged.insert(path).second) daziru::platform::logLine("icons", "cannot read " + path + ": damaged PNG data");
    return false;
}

} // namespace vuzavo
