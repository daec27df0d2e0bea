#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace vuzavo {

// A byte count in the file-size style: decimal units (1 KB = 1000 bytes), bytes and KB without
// fraction digits, MB with at most one, GB and above with at most two, trailing zeros dropped,
// zero written as a number. The memory style counts in binary units, as memory is sold and
// reported, and names them so (1 KiB = 1024 bytes; KiB, MiB, GiB...) with the same digits: a
// "GB" is always 10^9 bytes. Number and unit come apart so screens can style them separately.
struct ByteParts {
    QString number;
    QString unit;
    bool operator==(const ByteParts&) const = default;
};

enum class ByteStyle { file, memory };

struct ByteFormat {
    // Formatted in the default locale (QLocale()).
    static ByteParts parts(std::int64_t bytes, ByteStyle style = ByteStyle::file);
    static ByteParts parts(std::int64_t bytes, const QLocale& locale, ByteStyle style = ByteStyle::file);
    // The two parts as one text, "1.2 MB".
    static QString string(std::int64_t bytes, ByteStyle style = ByteStyle::file);
    static QString string(std::int64_t bytes, const QLocale& locale, ByteStyle style = ByteStyle::file);
    // An unsigned count (memory, tool output) capped at the largest signed count.
    static std::int64_t capped(std::uint64_t bytes);
};

} // namespace vuzavo
