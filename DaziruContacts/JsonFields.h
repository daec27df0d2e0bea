#pragma once

// Strict readers of the engine's keyed forms; for the engine's own sources only.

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

inline void requireObject(const json& value, const char* what) {
    if (!value.is_object()) wrongType(what, "object");
}

} // namespace daziru::contacts::jsonfields
