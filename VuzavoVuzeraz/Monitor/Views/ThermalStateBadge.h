#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QString>

#include <optional>

class QWidget;

namespace vuzavo {

class Badge;

// The system's thermal pressure as a badge: nominal, fair, serious or critical, or not reported.
namespace ThermalStateBadge {
QString key(int state);
RGB tint(int state);
Badge* make(int state, QWidget* parent = nullptr);
void update(Badge& badge, std::optional<int> state);
} // namespace ThermalStateBadge

} // namespace vuzavo
