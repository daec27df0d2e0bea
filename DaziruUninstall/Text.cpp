#include "DaziruUninstall/Text.h"

namespace daziru::uninstall::text {

bool isAlphanumeric(char32_t scalar) {
    // Combining marks are letters' parts; the C tables leave most of them out of "alnum".
    const bool combiningMark = (scalar >= 0x0300 && scalar <= 0x036F) || (scalar >= 0x1AB0 && scalar <= 0x1AFF) ||
                               (scalar >= 0x1DC0 && scalar <= 0x1DFF) || (scalar >= 0x20D0 && scalar <= 0x20FF) ||
                               (scalar >= 0xFE20 && scalar <= 0xFE2F);
    return combiningMark || platform::isUnicodeAlphanumeric(scalar);
}

} // namespace daziru::uninstall::text
