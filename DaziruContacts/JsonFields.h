#pragma once

// Strict readers of the engine's keyed forms; for the engine's own sources only.

#include "DaziruContacts/CanonicalText.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace daziru::contacts::jsonfields {

using nlohmann::json;

[[noreturn]] inline void wrongType(const char* key, const char* expected) {
    throw json::type_error::create(302, std::string("type must be ") + expected + " for key \"" + key + "\"", nullptr);
}

inline std::string requiredText(const json& object, const char* key) {
    const json& value = object.at(key);
    if (!value.is_string()) wrongType(key, "string");
    return value.get<std::string>();
}

inline bool requiredBool(const json& object, const char* key) {
    const json& value = object.at(key);
    if (!value.is_boolean()) wrongType(key, "boolean");
    return value.get<bool>();
}

inline std::int64_t requiredInteger(const json& object, const char* key) {
    const json& value = object.at(key);
    if (!value.is_number_integer()) wrongType(key, "integer");
    return value.get<std::int64_t>();
}

// Missing or null reads as absent.
inline std::optional<std::int64_t> optionalInteger(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer()) wrongType(key, "integer");
    return it->get<std::int64_t>();
}

inline std::optional<std::string> optionalText(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) wrongType(key, "string");
    return it->get<std::string>();
}

template <typename T>
std::vector<T> requiredList(const json& object, const char* key) {
    const json& value = object.at(key);
    if (!value.is_array()) wrongType(key, "array");
    std::vector<T> result;
    result.reserve(value.size());
    for (const json& entry : value) result.push_back(entry.get<T>());
    return result;
}

// File names are bytes, JSON texts UTF-8. A name that is UTF-8 is stored as itself, as it always
// was; any other is stored under the key as a readable stand-in (each stray byte as U+FFFD) and,
// beside it under "<key>Bytes", as its bytes in hex, which readers take first.
inline void putName(json& object, const std::string& key, const std::string& name) {
    if (text::isUtf8(name)) {
        object[key] = name;
        return;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : name) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    std::string standIn;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = 1;
        while (length <= 4 && i + length <= name.size() && !text::isUtf8(name.substr(i, length))) ++length;
        if (length > 4 || i + length > name.size()) {
            standIn += "\xEF\xBF\xBD";
            ++i;
        } else {
            standIn.append(name, i, length);
            i += length;
        }
    }
    object[key] = standIn;
    object[key + "Bytes"] = hex;
}

// The name stored under the key (see putName); nullopt when the key is missing or not a text.
inline std::optional<std::string> storedName(const json& object, const std::string& key) {
    if (!object.is_object()) return std::nullopt;
    auto bytes = object.find(key + "Bytes");
    if (bytes != object.end() && bytes->is_string()) {
        const std::string& hex = bytes->get_ref<const std::string&>();
        auto value = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        std::string name;
        bool valid = hex.size() % 2 == 0;
        for (std::size_t i = 0; valid && i < hex.size(); i += 2) {
            int high = value(hex[i]), low = value(hex[i + 1]);
            valid = high >= 0 && low >= 0;
            name += char(high * 16 + low);
        }
        if (valid) return name;
    }
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

inline std::string requiredName(const json& object, const char* key) {
    if (auto name = storedName(object, key)) return *name;
    requiredText(object, key); // throws the strict reader's error
    return {};
}

inline void requireObject(const json& value, const char* what) {
    if (!value.is_object()) wrongType(what, "object");
}

} // namespace daziru::contacts::jsonfields
