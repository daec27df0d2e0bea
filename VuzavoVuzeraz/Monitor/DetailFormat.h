#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace vuzavo {

// Two texts several detail pages share.
namespace DetailFormat {
// A fraction as a whole percent in the locale ("37%" for 0.374); none (or no number) reads "–".
QString percent(std::optional<double> fraction, const QLocale& locale = QLocale());
// The thermal or pressure level's name: 0 and below nominal, 1 fair, 2 serious, 3 and above critical.
QString level(int level);
} // namespace DetailFormat

} // namespace vuzavo
