#pragma once

#include "DaziruClutter/FileKind.h"

#include <QString>

namespace vuzavo {

// The label key and chip symbol of each file kind, shared by the kind chips and the rows.
struct ClutterKindLabels {
    static QString key(daziru::clutter::FileKind kind);
    static QString symbol(daziru::clutter::FileKind kind);
};

} // namespace vuzavo
