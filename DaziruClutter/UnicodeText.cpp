#include "DaziruClutter/UnicodeText.h"

namespace daziru::clutter {

bool isNumber(char32_t character) {
    if (character < 0x80) return character >= '0' && character <= '9';
    // The system's digit class is ASCII only; these are the decimal digit runs of the scripts
    // download names are likely to use (Arabic, Persian, Devanagari, Bengali, Thai, full width).
    static constexpr char32_t kDigitZeros[] = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0E50, 0xFF10};
    for (char32_t zero : kDigitZeros) {
        if (character >= zero && character <= zero + 9) return true;
    }
    return false;
}

} // namespace daziru::clutter
