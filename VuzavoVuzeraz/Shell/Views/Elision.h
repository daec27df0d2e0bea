#pragma once

#include <QString>

namespace vuzavo::paint {

// What paint::elide keeps of a text it cuts: at least `leastShown` characters besides the
// ellipsis (a wide East Asian character counts as two), else the text gives way whole (empty).
// A fragment like "cr…er" reads as nothing and looks like a fault.
constexpr int leastShown = 8;
// The characters of `text` that a reader sees, the ellipsis and spaces not counted, wide ones twice.
int readableLength(const QString& text);

} // namespace vuzavo::paint
