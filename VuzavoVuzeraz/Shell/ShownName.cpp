/*
 * Turns the raw bytes of a name into displayable text in one pass. The decoder reports each
 * character with its length, the cursor moves on by that length for valid and invalid input alike,
 * and whatever could disturb a row is swapped for a visible escape.
 */
#include "VuzavoVuzeraz/Shell/ShownName.h"

#include "DaziruPlatform/UnicodeText.h"

#include <QList>

namespace vuzavo {

namespace {

bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString hex(char32_t c, int width) {
    return QString::number(uint(c), 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

} // namespace

QString shownName(std::string_view name) {
    QString shown;
    shown.reserve(static_cast<qsizetype>(name.size()));
    for (std::size_t at = 0; at < name.size();) {
        const auto character = daziru::platform::decodeUtf8Character(name, at);
        if (!character.valid) {
            // A run the decoder rejects is written byte by byte, so 0xFF becomes "\xFF". The cast
            // to unsigned char keeps bytes above 0x7F from turning negative where char is signed.
            for (std::size_t i = 0; i < character.length; ++i)
                shown += QStringLiteral("\\x") + hex(static_cast<unsigned char>(name[at + i]), 2);
            at += character.length;
            continue;
        }
        at += character.length;
        const char32_t c = character.value;
        switch (c) {
        case U'\n':
            shown += QStringLiteral("\\n");
            continue;
        case U'\t':
            shown += QStringLiteral("\\t");
            continue;
        case U'\r':
            shown += QStringLiteral("\\r");
            continue;
        case 0x1B:
            shown += QStringLiteral("\\e");
            continue;
        default:
            break;
        }
        // The second range covers DEL and the C1 controls: U+0085, two bytes in UTF-8, comes out
        // as "\x85".
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            shown += QStringLiteral("\\x") + hex(c, 2);
        } else if (isDirectionControl(c)) {
            shown += QStringLiteral("\\u{") + hex(c, 4) + QLatin1Char('}');
        } else {
            shown += QString::fromUcs4(&c, 1);
        }
    }
    return shown;
}

} // namespace vuzavo
