#pragma once

#include <string_view>

namespace daziru::clutter {

// Whether a folder is a bundle the system shows as one item (an application, a framework, a
// Photos library, ...). Only the text after the last dot counts, so a whole path may be passed.
struct PackageDetector {
    static bool isPackage(std::string_view directoryName);
};

} // namespace daziru::clutter
