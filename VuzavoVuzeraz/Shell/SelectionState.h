#pragma once

namespace vuzavo {

// The tri-state of a selection (a category, a list, the whole screen), shown by the
// selection mark in every module.
enum class SelectionState { all, some, none };

} // namespace vuzavo
