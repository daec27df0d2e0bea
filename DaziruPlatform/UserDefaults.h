#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace daziru::platform {

// A typed key-value store of user settings. Values are JSON values; a value of the wrong type
// reads as absent through the typed accessors.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;
    virtual void setValue(std::string_view key, const nlohmann::json& value) = 0;
    virtual void remove(std::string_view key) = 0;

    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> intValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    // A dictionary whose every value is a Bool; anything else reads as absent.
    std::optional<std::map<std::string, bool>> boolDictionary(std::string_view key) const;

    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, std::int64_t value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void setBoolDictionary(std::string_view key, const std::map<std::string, bool>& value);
};

// Kept in memory only: fixture runs and tests. Safe from any thread.
class MemoryDefaults : public UserDefaults {
public:
    MemoryDefaults();
    ~MemoryDefaults() override;

    std::optional<nlohmann::json> value(std::string_view key) const override;
    void setValue(std::string_view key, const nlohmann::json& value) override;
    void remove(std::string_view key) override;

protected:
    // Called with the lock held after every change; a persistent store writes itself here.
    virtual void changed() {}

    mutable std::mutex mutex_;
    std::unique_ptr<nlohmann::json> values_; // always an object
};

} // namespace daziru::platform
