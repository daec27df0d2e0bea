#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace daziru::sensors {

// Key names and value bytes of the system management controller. No state.
namespace SMCCodec {

// The key's first four UTF-8 bytes, the first in the most significant byte; shorter keys are not
// padded ("" gives 0).
std::uint32_t fourCC(std::string_view key);
// The four bytes from the most significant down, read as UTF-8 (invalid sequences become U+FFFD;
// a zero byte stays a U+0000 character).
std::string stringFromFourCC(std::uint32_t code);
// The value of the bytes by the key's data type ("flt ", "ui8 ", "si8 ", "ui16", "si16",
// "ui32", and the fixed-point types "fpXY" / "spXY" with Y the fraction bits in hex). Nothing
// for any other type, too few bytes, a non-finite float or a bad fraction digit.
std::optional<double> decode(std::string_view type, std::span<const std::uint8_t> bytes);

} // namespace SMCCodec

} // namespace daziru::sensors
