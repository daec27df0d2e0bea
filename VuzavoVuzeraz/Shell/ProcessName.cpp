/*
 * Decodes a UTF-8 process name into code points and rebuilds it one by one, passing printable ones
 * through and spelling out those that would break or reorder a row.
 */
#include "VuzavoVuzeraz/Shell/ProcessName.h"

#include <QList>

namespace vuzavo {

namespace {

bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Pads with zeros but never cuts: width 4 turns 0x61C into "061C".
QString hex(char32_t c, int width) {
    return QString::number(uint(c), 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

} // namespace

QString shownProcessName(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QString shown;
    shown.reserve(text.size());
    // Going by code point rather than UTF-16 unit keeps a character outside the basic plane whole.
    for (char32_t c : text.toUcs4()) {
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
        // The named escapes have already continued the loop, so 0x07 arrives here and becomes
        // "\x07"; 0x7F to 0x9F are DEL and the C1 controls.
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
