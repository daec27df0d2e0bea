#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace vuzavo {

// A byte count in the file-size style: decimal units (1 KB = 1000 bytes), bytes and KB without
// fraction digits, MB with at most one, GB and above with at most two, trailing zeros dropped,
// zero written as a number. Number and unit come apart so screens can style them separately.
struct ByteParts {
    QString number;
    QString unit;
    bool operator==(const ByteParts&) const = default;
};

struct ByteFormat {
    // Formatted in the default locale (QLocale()).
    static ByteParts parts(std::int64_t bytes);
    static ByteParts parts(std::int64_t bytes, const QLocale& locale);
    // The two parts as one text, "1.2 MB".
    static QString string(std::int64_t bytes);
    static QString string(std::int64_t bytes, const QLocale& locale);
};

} // namespace vuzavo
