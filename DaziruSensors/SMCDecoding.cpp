/*
 * Converts controller key names to and from 32-bit codes and turns raw value bytes into doubles.
 * decode picks a layout from the four-character type name and checks the byte count before
 * reading. Floats are taken least significant byte first, while the integer and fixed-point types
 * go through bigEndian.
 */
#include "DaziruSensors/SMCDecoding.h"

#include "DaziruPlatform/UnicodeText.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace daziru::sensors::SMCCodec {

std::uint32_t fourCC(std::string_view key) {
    std::uint32_t code = 0;
    // "TC0P" gives 0x54433050. The unsigned cast stops bytes of 0x80 and above from being
    // sign-extended into the higher bytes.
    for (std::size_t i = 0; i < key.size() && i < 4; ++i) code = (code << 8) + static_cast<std::uint8_t>(key[i]);
    return code;
}

std::string stringFromFourCC(std::uint32_t code) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return platform::sanitizedUtf8(std::string_view(bytes, 4));
}

namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// The caller must make sure that count bytes are present; more than 4 would push the first ones
// out.
std::uint32_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

} // namespace

std::optional<double> decode(std::string_view type, std::span<const std::uint8_t> bytes) {
    auto need = [&](std::size_t count) { return bytes.size() >= count; };
    if (type == "flt ") {
        if (!need(4)) return std::nullopt;
        // The bytes 00 00 28 42 assemble to 0x42280000, which is 42.0.
        std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                             static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        double value = std::bit_cast<float>(bits);
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    if (type == "ui8 ") return need(1) ? std::optional<double>(bytes[0]) : std::nullopt;
    if (type == "si8 ") return need(1) ? std::optional<double>(static_cast<std::int8_t>(bytes[0])) : std::nullopt;
    if (type == "ui16") return need(2) ? std::optional<double>(bigEndian(bytes, 2)) : std::nullopt;
    // Narrowing to 16 bits before widening restores the sign: FF FE becomes -2, not 65534.
    if (type == "si16")
        return need(2) ? std::optional<double>(static_cast<std::int16_t>(bigEndian(bytes, 2))) : std::nullopt;
    if (type == "ui32") return need(4) ? std::optional<double>(bigEndian(bytes, 4)) : std::nullopt;
    if (type.size() == 4 && (type[0] == 'f' || type[0] == 's') && type[1] == 'p') {
        // Only the last digit sets the scale; the third character is not checked.
        auto fraction = hexDigit(type[3]);
        if (!fraction || !need(2)) return std::nullopt;
        auto raw = static_cast<std::uint16_t>(bigEndian(bytes, 2));
        double value = type[0] == 's' ? static_cast<double>(static_cast<std::int16_t>(raw)) : static_cast<double>(raw);
        // Scales by a power of two: "sp78" with bytes 2A 80 is 10880 with 8 fraction bits, so
        // 10880 / 256 gives 42.5.
        return std::ldexp(value, -*fraction);
    }
    return std::nullopt;
}

} // namespace daziru::sensors::SMCCodec
