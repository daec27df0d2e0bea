/*
 * Tells from a folder's name alone whether it is a package, by looking up the type registered for
 * its extension.
 */
#include "DaziruClutter/PackageDetector.h"

#include "DaziruClutter/UniformType.h"

namespace daziru::clutter {

bool PackageDetector::isPackage(std::string_view directoryName) {
    auto dot = directoryName.rfind('.');
    // A name whose only dot comes first, such as .app, has no extension.
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view extension = directoryName.substr(dot + 1);
    if (extension.empty()) return false;
    UniformType type = TypeRegistry::typeForTag(extension);
    if (type.isDynamic) return false;
    return type.conforms(TypeTrait::package) || type.conforms(TypeTrait::bundle);
}

} // namespace daziru::clutter
