#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daziru::platform {

// A typed key-value store of user settings. Values are JSON values; a value of the wrong type
// reads as absent through the typed accessors.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;
    virtual void setValue(std::string_view key, const nlohmann::json& value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Several changes at once, each a value or, when empty, a removal; a store kept in a file
    // writes it once for all of them.
    using Change = std::pair<std::string, std::optional<nlohmann::json>>;
    virtual void update(const std::vector<Change>& changes);

    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> intValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    // A dictionary whose every value is a Bool; anything else reads as absent.
    std::optional<std::map<std::string, bool>> boolDictionary(std::string_view key) const;
    // Bytes, kept apart from text: stored as an object with the single key "$data" holding the
    // bytes in base64. A text value, or such an object whose base64 is broken, reads as absent.
    std::optional<std::string> dataValue(std::string_view key) const;

    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, std::int64_t value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void setBoolDictionary(std::string_view key, const std::map<std::string, bool>& value);
    void setData(std::string_view key, std::string_view bytes);
};

// Kept in memory only: fixture runs and tests. Safe from any thread.
class MemoryDefaults : public UserDefaults {
public:
    MemoryDefaults();
    ~MemoryDefaults() override;

    std::optional<nlohmann::json> value(std::string_view key) const override;
    void setValue(std::string_view key, const nlohmann::json& value) override;
    void remove(std::string_view key) override;
    void update(const std::vector<Change>& changes) override;

protected:
    // Called with the lock held after every change; a persistent store writes itself here.
    virtual void changed() {}

    mutable std::mutex mutex_;
    std::unique_ptr<nlohmann::json> values_; // always an object
};

// Kept in one JSON file: read once when made, written whole after every change (a temporary
// file in the same folder, flushed to disk, then renamed over the old one), so the file is
// always either the old or the new state. A file that cannot be read or parsed is renamed aside
// ("<name>.corrupt-<timestamp>") and the store starts empty; a failed write is logged and the
// value stays in memory. Safe from any thread.
class JsonFileDefaults : public MemoryDefaults {
public:
    explicit JsonFileDefaults(std::string path);

    const std::string& path() const { return path_; }

protected:
    void changed() override;

private:
    std::string path_;
};

// $XDG_CONFIG_HOME/VuzavoVuzeraz/defaults.json, with $HOME/.config when the variable is unset,
// empty or not absolute.
std::string standardDefaultsPath();

// The process-wide store: a JsonFileDefaults at standardDefaultsPath(), made on first use.
UserDefaults& standardDefaults();

// Replaces the process-wide store (fixture runs, tests) and returns the previous one; keep it
// alive while anything may still use it. Null goes back to the file store, made on next use.
std::shared_ptr<UserDefaults> setStandardDefaults(std::shared_ptr<UserDefaults> defaults);

} // namespace daziru::platform
