/*
 * Maps file names to kinds and kinds to and from their text names. The extension is looked up as a
 * type, and the first entry of an ordered trait table that the type conforms to decides the kind.
 * Whatever matches nothing ends as `other`.
 */
#include "DaziruClutter/FileKind.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Paths.h"

namespace daziru::clutter {

namespace {

// Listed in the declared order of FileKind, so a case added or moved there needs the same change
// here.
constexpr std::array<std::string_view, 9> kNames = {
    "video", "audio", "image", "archive", "diskImage", "installer", "document", "application", "other",
};

} // namespace

std::string_view rawValue(FileKind kind) { return daziru::platform::enumName(kNames, kind); }

std::optional<FileKind> fileKindFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<FileKind>(kNames, name);
}

FileKind classifyType(const std::optional<UniformType>& type) {
    if (!type || type->isDynamic) return FileKind::other;
    struct Rule {
        TypeTrait trait;
        FileKind kind;
    };
    // Order matters: a type conforming to both diskImage and archive becomes diskImage, and
    // content stands last so that an image which is also content isn't filed as document.
    static constexpr Rule kRules[] = {
        {TypeTrait::applicationBundle, FileKind::application},
        {TypeTrait::application, FileKind::application},
        {TypeTrait::installerPackage, FileKind::installer},
        {TypeTrait::diskImage, FileKind::diskImage},
        {TypeTrait::archive, FileKind::archive},
        {TypeTrait::movie, FileKind::video},
        {TypeTrait::video, FileKind::video},
        {TypeTrait::audio, FileKind::audio},
        {TypeTrait::image, FileKind::image},
        {TypeTrait::content, FileKind::document},
    };
    for (const Rule& rule : kRules) {
        if (type->conforms(rule.trait)) return rule.kind;
    }
    return FileKind::other;
}

FileKind classifyFileName(std::string_view fileName) {
    std::string_view extension = platform::pathExtension(fileName);
    if (extension.empty()) return FileKind::other;
    return classifyType(TypeRegistry::typeForExtension(extension, TypeTrait::data));
}

} // namespace daziru::clutter
