#pragma once

#include <QLocale>

namespace vuzavo::test {

// The locale the formatting tests read figures and units in.
inline const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace vuzavo::test
