#include "DaziruPlatform/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace daziru::platform {

using nlohmann::json;

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->is_boolean()) return std::nullopt;
    return stored->get<bool>();
}

std::optional<std::int64_t> UserDefaults::intValue(std::string_view key) const {
    auto stored = value(key);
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

void UserDefaults::setBool(std::string_view key, bool value) { setValue(key, json(value)); }
void UserDefaults::setInt(std::string_view key, std::int64_t value) { setValue(key, json(value)); }
void UserDefaults::setDouble(std::string_view key, double value) { setValue(key, json(value)); }
void UserDefaults::setString(std::string_view key, std::string_view value) {
    setValue(key, json(std::string(value)));
}
void UserDefaults::setBoolDictionary(std::string_view key, const std::map<std::string, bool>& value) {
    setValue(key, json(value));
}

MemoryDefaults::MemoryDefaults() : values_(std::make_unique<json>(json::object())) {}
MemoryDefaults::~MemoryDefaults() = default;

std::optional<json> MemoryDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_->find(key);
    if (it == values_->end()) return std::nullopt;
    return *it;
}

void MemoryDefaults::setValue(std::string_view key, const json& value) {
    std::lock_guard lock(mutex_);
    (*values_)[std::string(key)] = value;
    changed();
}

void MemoryDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_->erase(std::string(key));
    changed();
}

} // namespace daziru::platform
