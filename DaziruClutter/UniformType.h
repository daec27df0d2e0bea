#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace daziru::clutter {

// What a file type is, as far as the clutter engine asks: the small stand-in for a platform type
// registry. A type conforms to a set of well-known parents; a dynamic type is one made up for a
// tag the registry does not know, and conforms to nothing but what it was asked for.
enum class TypeTrait : std::uint32_t {
    data = 1u << 0,
    content = 1u << 1,
    archive = 1u << 2,
    diskImage = 1u << 3,
    installerPackage = 1u << 4,
    movie = 1u << 5,
    video = 1u << 6,
    audio = 1u << 7,
    image = 1u << 8,
    application = 1u << 9,
    applicationBundle = 1u << 10,
    package = 1u << 11,
    bundle = 1u << 12,
};

struct UniformType {
    std::uint32_t traits = 0;
    bool isDynamic = false;

    bool conforms(TypeTrait trait) const { return (traits & static_cast<std::uint32_t>(trait)) != 0; }
    bool operator==(const UniformType&) const = default;
};

namespace TypeRegistry {

// The type for a filename extension (any case) that conforms to the required parent; a dynamic
// type when the extension is unknown or its type does not conform to the parent.
UniformType typeForExtension(std::string_view extension, TypeTrait requiredParent);

// The type with this filename-extension tag, whatever its parents; dynamic when unknown.
UniformType typeForTag(std::string_view extension);

} // namespace TypeRegistry

} // namespace daziru::clutter
