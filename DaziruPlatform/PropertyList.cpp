#include "DaziruPlatform/PropertyList.h"

#include <plist/plist.h>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace daziru::platform {

namespace {

// Property list dates count from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t referenceDate = 978307200;

} // namespace

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t root = nullptr;
    auto length = static_cast<std::uint32_t>(bytes.size());
    if (plist_is_binary(bytes.data(), length)) plist_from_bin(bytes.data(), length, &root);
    else plist_from_xml(bytes.data(), length, &root);
    if (!root) return std::nullopt;
    return PropertyList(std::shared_ptr<void>(root, [](void* node) { plist_free(static_cast<plist_t>(node)); }));
}

std::optional<PropertyList> PropertyList::readFile(const std::string& path, std::size_t maximumBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= maximumBytes;
    if (ok) {
        char buffer[65536];
        while (true) {
            ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                ok = count == 0;
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
            if (bytes.size() > maximumBytes) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return parse(bytes);
}

bool PropertyList::isDictionary() const {
    return plist_get_node_type(static_cast<plist_t>(root_.get())) == PLIST_DICT;
}

void* PropertyList::item(std::string_view key, int type) const {
    if (!isDictionary()) return nullptr;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_.get()), std::string(key).c_str());
    if (!node || plist_get_node_type(node) != static_cast<plist_type>(type)) return nullptr;
    return node;
}

std::optional<std::string> PropertyList::string(std::string_view key) const {
    auto node = static_cast<plist_t>(item(key, PLIST_STRING));
    if (!node) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<std::chrono::system_clock::time_point> PropertyList::date(std::string_view key) const {
    auto node = static_cast<plist_t>(item(key, PLIST_DATE));
    if (!node) return std::nullopt;
    std::int32_t seconds = 0, microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    return std::chrono::system_clock::time_point(std::chrono::seconds(referenceDate + seconds) +
                                                 std::chrono::microseconds(microseconds));
}

std::optional<std::int64_t> PropertyList::integer(std::string_view key) const {
    auto node = static_cast<plist_t>(item(key, PLIST_UINT));
    if (!node) return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value);
}

std::optional<bool> PropertyList::boolean(std::string_view key) const {
    auto node = static_cast<plist_t>(item(key, PLIST_BOOLEAN));
    if (!node) return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

} // namespace daziru::platform
