/*
 * Maps a filename extension to a set of trait bits and wraps them in a UniformType. Both public
 * functions go through lookup, which lowercases the extension and searches a hash map built once
 * from the constant list. They differ in what a miss yields: typeForExtension makes a dynamic type
 * carrying just the parent asked for, typeForTag one with no traits at all. A caller that needs to
 * know whether the extension was recognised must therefore look at isDynamic, not only at
 * conforms.
 */
#include "DaziruClutter/UniformType.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

namespace daziru::clutter {

namespace {

// Each trait is a single bit, so traits combine with | and a test for one is a single &.
constexpr std::uint32_t bit(TypeTrait trait) { return static_cast<std::uint32_t>(trait); }

// The masks below spell out all the parents of a type, because conforms tests bits and follows no
// hierarchy. A movie carries data, content, movie and video, which is 1 + 2 + 32 + 64 = 99, and so
// also conforms to content.
constexpr std::uint32_t kDocument = bit(TypeTrait::data) | bit(TypeTrait::content);
constexpr std::uint32_t kMovie = kDocument | bit(TypeTrait::movie) | bit(TypeTrait::video);
constexpr std::uint32_t kAudio = kDocument | bit(TypeTrait::audio);
constexpr std::uint32_t kImage = kDocument | bit(TypeTrait::image);
// Archives carry no content bit, so a zip file doesn't conform to content while a pdf does. Disk
// images and installers build on this mask and therefore conform to archive as well.
constexpr std::uint32_t kArchive = bit(TypeTrait::data) | bit(TypeTrait::archive);
constexpr std::uint32_t kDiskImage = kArchive | bit(TypeTrait::diskImage);
constexpr std::uint32_t kInstaller = kArchive | bit(TypeTrait::installerPackage);
constexpr std::uint32_t kExecutableApp = bit(TypeTrait::data) | bit(TypeTrait::application);
// Bundles are folders, so they carry no data bit; adding it would make them conform to data like
// plain files.
constexpr std::uint32_t kBundle = bit(TypeTrait::bundle) | bit(TypeTrait::package);
constexpr std::uint32_t kAppBundle = kBundle | bit(TypeTrait::application) | bit(TypeTrait::applicationBundle);
// This shares the diskImage bit with kDiskImage but neither data nor archive: "sparsebundle"
// answers yes to diskImage and package, and no to archive, unlike "dmg".
constexpr std::uint32_t kDiskImageBundle = bit(TypeTrait::diskImage) | bit(TypeTrait::package);
// It has package without bundle, so "rtfd" conforms to content and package but not to bundle.
constexpr std::uint32_t kDocumentBundle = bit(TypeTrait::content) | bit(TypeTrait::package);

// The extension is written without its dot. It is a view, so it must point to text that lives as
// long as the program, as the literals below do.
struct Known {
    std::string_view extension;
    std::uint32_t traits;
};

// Every extension is lowercase here; lookups lowercase the asked extension.
constexpr Known kKnown[] = {
    // Video.
    {"mp4", kMovie},
    {"m4v", kMovie},
    {"mov", kMovie},
    {"qt", kMovie},
    {"avi", kMovie},
    {"mkv", kMovie},
    {"webm", kMovie},
    {"wmv", kMovie},
    {"flv", kMovie},
    {"mpg", kMovie},
    {"mpeg", kMovie},
    {"mpe", kMovie},
    {"3gp", kMovie},
    {"3g2", kMovie},
    {"ogv", kMovie},
    {"mts", kMovie},
    {"m2ts", kMovie},
    {"vob", kMovie},
    // Audio.
    {"mp3", kAudio},
    {"m4a", kAudio},
    {"m4b", kAudio},
    {"aac", kAudio},
    {"wav", kAudio},
    {"flac", kAudio},
    {"ogg", kAudio},
    {"oga", kAudio},
    {"opus", kAudio},
    {"aif", kAudio},
    {"aiff", kAudio},
    {"aifc", kAudio},
    {"wma", kAudio},
    {"mid", kAudio},
    {"midi", kAudio},
    {"caf", kAudio},
    {"amr", kAudio},
    {"ape", kAudio},
    // Images.
    {"jpg", kImage},
    {"jpeg", kImage},
    {"jpe", kImage},
    {"png", kImage},
    {"gif", kImage},
    {"bmp", kImage},
    {"tif", kImage},
    {"tiff", kImage},
    {"heic", kImage},
    {"heif", kImage},
    {"webp", kImage},
    {"svg", kImage},
    {"ico", kImage},
    {"icns", kImage},
    {"avif", kImage},
    {"jxl", kImage},
    {"psd", kImage},
    {"xcf", kImage},
    {"tga", kImage},
    {"raw", kImage},
    {"dng", kImage},
    {"cr2", kImage},
    {"cr3", kImage},
    {"nef", kImage},
    {"arw", kImage},
    {"orf", kImage},
    {"rw2", kImage},
    {"raf", kImage},
    // Archives.
    {"zip", kArchive},
    {"tar", kArchive},
    {"gz", kArchive},
    {"tgz", kArchive},
    {"bz2", kArchive},
    {"tbz", kArchive},
    {"tbz2", kArchive},
    {"xz", kArchive},
    {"txz", kArchive},
    {"7z", kArchive},
    {"rar", kArchive},
    {"zst", kArchive},
    {"lz", kArchive},
    {"lzma", kArchive},
    {"lz4", kArchive},
    {"z", kArchive},
    {"cpio", kArchive},
    {"jar", kArchive},
    {"war", kArchive},
    {"xip", kArchive},
    // Disk images.
    {"dmg", kDiskImage},
    {"iso", kDiskImage},
    {"img", kDiskImage},
    {"sparseimage", kDiskImage},
    {"toast", kDiskImage},
    {"cdr", kDiskImage},
    {"qcow2", kDiskImage},
    {"vmdk", kDiskImage},
    {"vdi", kDiskImage},
    {"vhd", kDiskImage},
    {"vhdx", kDiskImage},
    {"sparsebundle", kDiskImageBundle},
    // Installers.
    {"pkg", kInstaller},
    {"mpkg", kInstaller},
    {"deb", kInstaller},
    {"rpm", kInstaller},
    {"snap", kInstaller},
    {"flatpak", kInstaller},
    {"msi", kInstaller},
    // Applications.
    {"app", kAppBundle},
    {"appimage", kExecutableApp},
    // Bundles shown as one item.
    {"bundle", kBundle},
    {"framework", kBundle},
    {"plugin", kBundle},
    {"kext", kBundle},
    {"xpc", kBundle},
    {"appex", kBundle},
    {"prefpane", kBundle},
    {"qlgenerator", kBundle},
    {"mdimporter", kBundle},
    {"saver", kBundle},
    {"photoslibrary", kBundle},
    {"xcodeproj", kBundle},
    {"xcworkspace", kBundle},
    {"playground", kBundle},
    {"rtfd", kDocumentBundle},
    // Documents, text and source.
    {"pdf", kDocument},
    {"txt", kDocument},
    {"text", kDocument},
    {"md", kDocument},
    {"markdown", kDocument},
    {"rtf", kDocument},
    {"doc", kDocument},
    {"docx", kDocument},
    {"odt", kDocument},
    {"ods", kDocument},
    {"odp", kDocument},
    {"odg", kDocument},
    {"xls", kDocument},
    {"xlsx", kDocument},
    {"ppt", kDocument},
    {"pptx", kDocument},
    {"pages", kDocument},
    {"numbers", kDocument},
    {"key", kDocument},
    {"csv", kDocument},
    {"tsv", kDocument},
    {"html", kDocument},
    {"htm", kDocument},
    {"xhtml", kDocument},
    {"xml", kDocument},
    {"json", kDocument},
    {"yaml", kDocument},
    {"yml", kDocument},
    {"toml", kDocument},
    {"epub", kDocument},
    {"tex", kDocument},
    {"log", kDocument},
    {"eml", kDocument},
    {"vcf", kDocument},
    {"ics", kDocument},
    {"c", kDocument},
    {"h", kDocument},
    {"cpp", kDocument},
    {"hpp", kDocument},
    {"cc", kDocument},
    {"py", kDocument},
    {"js", kDocument},
    {"java", kDocument},
    {"go", kDocument},
    {"rs", kDocument},
    {"rb", kDocument},
    {"swift", kDocument},
    {"sh", kDocument},
};

// The map is built on the first call, and the language makes that initialisation happen once even
// when threads race for it. It is never deleted, so lookups made while other static objects are
// being destroyed still find it intact.
const std::unordered_map<std::string_view, std::uint32_t>& table() {
    static const auto* known = [] {
        auto* map = new std::unordered_map<std::string_view, std::uint32_t>();
        // emplace keeps the entry already there, so if an extension were listed twice the first
        // line would win.
        for (const Known& entry : kKnown) map->emplace(entry.extension, entry.traits);
        return map;
    }();
    return *known;
}

std::optional<std::uint32_t> lookup(std::string_view extension) {
    // Longer extensions are never in the table; lowercase into a small buffer.
    std::array<char, 16> lower{};
    // The longest listed extension, "photoslibrary", has 13 characters. A new entry of more than
    // 16 could never be found unless the buffer grows with it. An empty extension counts as
    // unknown.
    if (extension.empty() || extension.size() > lower.size()) return std::nullopt;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        // The cast to unsigned char keeps tolower defined for bytes above 127, which occur in
        // UTF-8 extensions.
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(extension[i])));
    }
    const auto& known = table();
    // The key is a view of just the filled part of the buffer, so the zero bytes after it take no
    // part in the comparison: "JPG" is looked up as the three characters "jpg". The view is used
    // only during this call, while the buffer is alive.
    auto found = known.find(std::string_view(lower.data(), extension.size()));
    if (found == known.end()) return std::nullopt;
    return found->second;
}

} // namespace

namespace TypeRegistry {

// "zip" asked for as archive has traits 1 + 4 = 5, and 5 & 4 is not zero, so the known type comes
// back. Asked for as image, 5 & 256 is zero, and the result is a dynamic type with traits 256.
UniformType typeForExtension(std::string_view extension, TypeTrait requiredParent) {
    auto traits = lookup(extension);
    // The made-up type holds the required parent, so conforms(requiredParent) is true on this path
    // too. The known traits of an extension that fails the test are discarded, not merged in.
    if (!traits || (*traits & bit(requiredParent)) == 0) return UniformType{bit(requiredParent), true};
    return UniformType{*traits, false};
}

UniformType typeForTag(std::string_view extension) {
    auto traits = lookup(extension);
    // With no trait bits, conforms is false for whatever trait is asked.
    if (!traits) return UniformType{0, true};
    return UniformType{*traits, false};
}

} // namespace TypeRegistry

} // namespace daziru::clutter
