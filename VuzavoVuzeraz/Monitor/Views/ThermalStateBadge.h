#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QString>

class QWidget;

namespace vuzavo {

class Badge;

// The system's thermal pressure as a badge: nominal, fair, serious or critical.
namespace ThermalStateBadge {
QString key(int state);
RGB tint(int state);
Badge* make(int state, QWidget* parent = nullptr);
void update(Badge& badge, int state);
} // namespace ThermalStateBadge

} // namespace vuzavo
