#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace daziru::platform {

// A property list read from its XML or binary form. Offers the plain values of a top-level
// dictionary; anything missing or of another type reads as absent.
class PropertyList {
public:
    // Nothing when the bytes are no property list.
    static std::optional<PropertyList> parse(std::string_view bytes);
    // Nothing when the file is missing, unreadable, larger than `maximumBytes` or no property list.
    static std::optional<PropertyList> readFile(const std::string& path, std::size_t maximumBytes = 16 << 20);

    bool isDictionary() const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::chrono::system_clock::time_point> date(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

private:
    explicit PropertyList(std::shared_ptr<void> root) : root_(std::move(root)) {}
    void* item(std::string_view key, int type) const;

    std::shared_ptr<void> root_;
};

} // namespace daziru::platform
