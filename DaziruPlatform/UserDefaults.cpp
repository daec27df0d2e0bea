/*
 * Turns typed settings into JSON values and back, and keeps them in memory under a lock. The typed
 * getters and setters of UserDefaults go through the virtual value and setValue, so a store only
 * has to supply raw JSON access. MemoryDefaults supplies it over one JSON object guarded by
 * mutex_, and calls changed() after its writes with the lock still held. Binary data travels as
 * base64 inside an object with one key, which tells it apart from a plain string.
 */
#include "DaziruPlatform/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace daziru::platform {

using nlohmann::json;

namespace {

// Part of the stored form: with another key, data saved earlier would read as absent.
constexpr const char* dataKey = "$data";
constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four 6-bit digits; bytes missing at the end
// count as zero bits and show as "=". "Hi" is 0x486900, digits 18, 6 and 36, so "SGk=".
std::string base64Encoded(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t chunk = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) chunk |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) chunk |= std::uint8_t(bytes[i + 2]);
        text += base64Alphabet[(chunk >> 18) & 63];
        text += base64Alphabet[(chunk >> 12) & 63];
        text += i + 1 < bytes.size() ? base64Alphabet[(chunk >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? base64Alphabet[chunk & 63] : '=';
    }
    return text;
}

// Strict: padded groups of four, nothing else.
std::optional<std::string> base64Decoded(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Padding counts in the last group only, and a "=" in third place only when the fourth is
        // one too. Any other "=" reaches digit(), gets -1 and fails the whole text.
        int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        std::uint32_t chunk = 0;
        for (int k = 0; k < 4; ++k) {
            int value = k >= 4 - padding ? 0 : digit(text[i + k]);
            if (value < 0) return std::nullopt;
            chunk = chunk << 6 | std::uint32_t(value);
        }
        bytes += char(chunk >> 16);
        if (padding < 2) bytes += char(chunk >> 8 & 0xFF);
        if (padding < 1) bytes += char(chunk & 0xFF);
    }
    return bytes;
}

} // namespace

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->is_boolean()) return std::nullopt;
    return stored->get<bool>();
}

std::optional<std::int64_t> UserDefaults::intValue(std::string_view key) const {
    auto stored = value(key);
    // A number stored with a fraction part, even 3.0, is a JSON float and reads as absent here,
    // while doubleValue takes integers as well.
    if (!stored || !stored->is_number_integer()) return std::nullopt;
    return stored->get<std::int64_t>();
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->is_number()) return std::nullopt;
    return stored->get<double>();
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->is_string()) return std::nullopt;
    return stored->get<std::string>();
}

std::optional<std::map<std::string, bool>> UserDefaults::boolDictionary(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->is_object()) return std::nullopt;
    std::map<std::string, bool> result;
    for (auto& [name, entry] : stored->items()) {
        if (!entry.is_boolean()) return std::nullopt;
        result.emplace(name, entry.get<bool>());
    }
    return result;
}

std::optional<std::string> UserDefaults::dataValue(std::string_view key) const {
    auto stored = value(key);
    // The size check keeps an ordinary object that happens to contain the key among others from
    // being taken for data.
    if (!stored || !stored->is_object() || stored->size() != 1) return std::nullopt;
    auto it = stored->find(dataKey);
    if (it == stored->end() || !it->is_string()) return std::nullopt;
    return base64Decoded(it->get_ref<const std::string&>());
}

// Applies the changes in order, each through its own virtual call, so a store sees them as
// separate writes unless it overrides this.
void UserDefaults::update(const std::vector<Change>& changes) {
    for (const auto& [key, value] : changes) {
        if (value) {
            setValue(key, *value);
        } else {
            remove(key);
        }
    }
}

void UserDefaults::setBool(std::string_view key, bool value) { setValue(key, json(value)); }
void UserDefaults::setInt(std::string_view key, std::int64_t value) { setValue(key, json(value)); }
void UserDefaults::setDouble(std::string_view key, double value) { setValue(key, json(value)); }
void UserDefaults::setString(std::string_view key, std::string_view value) { setValue(key, json(std::string(value))); }
void UserDefaults::setBoolDictionary(std::string_view key, const std::map<std::string, bool>& value) {
    setValue(key, json(value));
}
void UserDefaults::setData(std::string_view key, std::string_view bytes) {
    // The inner braces form a key and value pair, so the JSON library builds an object; with
    // single braces the two strings would become an array.
    setValue(key, json{{dataKey, base64Encoded(bytes)}});
}

// Starts as an empty object rather than null, because erasing a key from a JSON null throws, and
// remove may come before any setValue.
MemoryDefaults::MemoryDefaults() : values_(std::make_unique<json>(json::object())) {}
// Defined here because the header only forward-declares json, and unique_ptr needs the complete
// type to delete it.
MemoryDefaults::~MemoryDefaults() = default;

std::optional<json> MemoryDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_->find(key);
    if (it == values_->end()) return std::nullopt;
    // Hands out a copy, so the caller holds nothing that a later write on another thread could
    // change.
    return *it;
}

void MemoryDefaults::setValue(std::string_view key, const json& value) {
    std::lock_guard lock(mutex_);
    (*values_)[std::string(key)] = value;
    // Runs under a mutex that is not recursive: an override that calls value, setValue, remove or
    // update on the same store would deadlock. It must read values_ directly.
    changed();
}

void MemoryDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    // Erasing a key that is not there does nothing, yet changed() still follows.
    values_->erase(std::string(key));
    changed();
}

// One lock and one changed() cover the batch, so no reader sees a state between two of its
// changes. When a key appears twice, the later change wins. An empty batch returns early and
// triggers no changed().
void MemoryDefaults::update(const std::vector<Change>& changes) {
    if (changes.empty()) return;
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : changes) {
        if (value) {
            (*values_)[key] = *value;
        } else {
            values_->erase(key);
        }
    }
    changed();
}

} // namespace daziru::platform
