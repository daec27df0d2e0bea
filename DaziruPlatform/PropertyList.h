#pragma once

#include "DaziruPlatform/Expected.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace daziru::platform {

class PropertyList;

// A dictionary that keeps its keys in the order they were read or set; each key once.
class PropertyDictionary {
public:
    using Entry = std::pair<std::string, PropertyList>;

    PropertyDictionary();
    PropertyDictionary(std::initializer_list<Entry> entries);
    PropertyDictionary(const PropertyDictionary& other);
    PropertyDictionary& operator=(const PropertyDictionary& other);
    PropertyDictionary(PropertyDictionary&& other) noexcept;
    PropertyDictionary& operator=(PropertyDictionary&& other) noexcept;
    ~PropertyDictionary();

    // The value under the key, or null.
    const PropertyList* find(std::string_view key) const;
    PropertyList* find(std::string_view key);
    // Replaces the value of an existing key in place, or appends the key.
    void set(std::string key, PropertyList value);
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const PropertyDictionary& other) const;

private:
    struct Index;
    static constexpr std::size_t indexedSize = 16;
    // The entry's position, or size() when the key is absent.
    std::size_t position(std::string_view key) const;

    std::vector<Entry> entries_;
    // Keys to positions, built on the first search of a large dictionary: inserting stays
    // O(1) on average however many keys a file holds.
    mutable std::unique_ptr<Index> index_;
};

enum class PropertyType { boolean, integer, real, string, date, data, array, dictionary };

// One value of a property list. Integers are signed 64-bit; an unsigned value beyond that range
// reads as a real. A keyed-archive UID reads as the dictionary {"CF$UID": integer}, as the
// XML form writes it.
class PropertyList {
public:
    using Array = std::vector<PropertyList>;
    using Dictionary = PropertyDictionary;
    using Data = std::vector<std::uint8_t>;
    using Date = std::chrono::system_clock::time_point;

    PropertyList() : value_(Dictionary{}) {}
    PropertyList(bool value) : value_(value) {}
    PropertyList(int value) : value_(std::int64_t{value}) {}
    PropertyList(std::int64_t value) : value_(value) {}
    PropertyList(double value) : value_(value) {}
    PropertyList(std::string value) : value_(std::move(value)) {}
    PropertyList(std::string_view value) : value_(std::string(value)) {}
    PropertyList(const char* value) : value_(std::string(value)) {}
    PropertyList(Date value) : value_(value) {}
    PropertyList(Data value) : value_(std::move(value)) {}
    PropertyList(Array value) : value_(std::move(value)) {}
    PropertyList(Dictionary value) : value_(std::move(value)) {}

    PropertyType type() const { return static_cast<PropertyType>(value_.index()); }

    // The value when it has that type.
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const; // also an integer, as a real
    const std::string* string() const;
    std::optional<Date> date() const;
    const Data* data() const;
    const Array* array() const;
    const Dictionary* dictionary() const;
    Array* array();
    Dictionary* dictionary();

    // A dictionary's value under the key, or null (also when this is no dictionary).
    const PropertyList* find(std::string_view key) const;
    // A dictionary's string under the key, when it is one.
    std::optional<std::string> stringAt(std::string_view key) const;

    bool operator==(const PropertyList& other) const { return value_ == other.value_; }

private:
    std::variant<bool, std::int64_t, double, std::string, Date, Data, Array, Dictionary> value_;
};

inline std::size_t PropertyDictionary::size() const { return entries_.size(); }
inline bool PropertyDictionary::empty() const { return entries_.empty(); }
inline std::vector<PropertyDictionary::Entry>::const_iterator PropertyDictionary::begin() const {
    return entries_.begin();
}
inline std::vector<PropertyDictionary::Entry>::const_iterator PropertyDictionary::end() const { return entries_.end(); }

enum class PropertyListFormat { xml, binary };

enum class PropertyListErrorKind {
    io,               // the file could not be read or written
    malformed,        // not a property list, truncated or broken
    tooComplex,       // nested too deeply or expanding too far to be read safely
    notRepresentable, // cannot be written in the format (a date out of its range, nesting too deep)
};

struct PropertyListError {
    PropertyListErrorKind kind = PropertyListErrorKind::malformed;
    std::string message;
    bool operator==(const PropertyListError&) const = default;
};

// Reads a property list in XML or binary form (told apart by the "bplist00" signature).
Expected<PropertyList, PropertyListError> parsePropertyList(std::string_view bytes);
Expected<PropertyList, PropertyListError> readPropertyList(const std::string& path);

// Writes the value tree in the given form.
Expected<std::string, PropertyListError> serializePropertyList(const PropertyList& value,
                                                               PropertyListFormat format = PropertyListFormat::xml);
// Writes the file atomically (a temporary file renamed over it); nothing on success.
std::optional<PropertyListError> writePropertyList(const std::string& path, const PropertyList& value,
                                                   PropertyListFormat format = PropertyListFormat::xml);

} // namespace daziru::platform
