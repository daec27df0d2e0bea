/*
 * Answers which MIME type a file name stands for, and whether such a type counts as a person's own
 * content. Glob lines go through add() into two maps, one keyed by extension and one by whole file
 * name, and mimeType() asks the whole names first. of() picks the readable database files, the
 * home's first, and keeps one immutable table per distinct list of them, so read() parses a given
 * list once. isPersonalContent() needs no table: it holds a type string against prefixes and fixed
 * lists.
 */
#include "DaziruUninstall/FileTypes.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruUninstall/Text.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace daziru::uninstall {

namespace {

// The common types, for a machine without the shared MIME database.
constexpr auto kStandIn = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"}, {"png", "image/png"},
    {"gif", "image/gif"}, {"bmp", "image/bmp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    {"webp", "image/webp"}, {"heic", "image/heic"}, {"heif", "image/heif"}, {"avif", "image/avif"},
    {"jxl", "image/jxl"}, {"svg", "image/svg+xml"}, {"svgz", "image/svg+xml-compressed"},
    {"ico", "image/vnd.microsoft.icon"}, {"xcf", "image/x-xcf"}, {"psd", "image/vnd.adobe.photoshop"},
    {"kra", "application/x-krita"}, {"ora", "image/openraster"}, {"cr2", "image/x-canon-cr2"},
    {"nef", "image/x-nikon-nef"}, {"dng", "image/x-adobe-dng"}, {"tga", "image/x-tga"},
    {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"m4b", "audio/x-m4b"}, {"aac", "audio/aac"},
    {"wav", "audio/x-wav"}, {"flac", "audio/flac"}, {"ogg", "audio/ogg"}, {"oga", "audio/ogg"},
    {"opus", "audio/x-opus+ogg"}, {"aif", "audio/x-aiff"}, {"aiff", "audio/x-aiff"}, {"wma", "audio/x-ms-wma"},
    {"mid", "audio/midi"}, {"midi", "audio/midi"}, {"ape", "audio/x-ape"}, {"mka", "audio/x-matroska"},
    {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
    {"avi", "video/x-msvideo"}, {"mov", "video/quicktime"}, {"wmv", "video/x-ms-wmv"}, {"flv", "video/x-flv"},
    {"mpg", "video/mpeg"}, {"mpeg", "video/mpeg"}, {"3gp", "video/3gpp"}, {"ogv", "video/ogg"},
    {"mts", "video/mp2t"}, {"m2ts", "video/mp2t"}, {"vob", "video/mpeg"},
    {"pdf", "application/pdf"}, {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"odg", "application/vnd.oasis.opendocument.graphics"}, {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rtf", "application/rtf"}, {"tex", "text/x-tex"}, {"epub", "application/epub+zip"},
    {"mobi", "application/x-mobipocket-ebook"}, {"azw3", "application/vnd.amazon.mobi8-ebook"},
    {"fb2", "application/x-fictionbook+xml"}, {"djvu", "image/vnd.djvu"}, {"cbz", "application/vnd.comicbook+zip"},
    {"txt", "text/plain"}, {"md", "text/markdown"}, {"markdown", "text/markdown"}, {"org", "text/org"},
    {"csv", "text/csv"}, {"abw", "application/x-abiword"}, {"kdenlive", "application/x-kdenlive"},
    {"blend", "application/x-blender"}, {"sla", "application/vnd.scribus"}, {"fodt", "application/vnd.oasis.opendocument.text-flat-xml"},
    {"html", "text/html"}, {"htm", "text/html"}, {"xml", "application/xml"},
});

// Documents that are not a picture, sound or film.
constexpr auto kDocumentTypes = std::to_array<std::string_view>({
    "application/pdf", "application/msword", "application/rtf", "text/rtf", "text/x-tex", "application/x-tex",
    "application/epub+zip", "application/x-mobipocket-ebook", "application/vnd.amazon.mobi8-ebook",
    "application/vnd.amazon.ebook", "application/x-fictionbook+xml", "application/vnd.comicbook+zip",
    "application/vnd.comicbook-rar", "text/plain", "text/markdown", "text/x-markdown", "text/org", "text/csv",
    "application/x-abiword", "application/x-krita", "application/x-blender", "application/vnd.scribus",
    "application/x-kdenlive", "application/x-gnumeric", "application/vnd.apple.pages",
});
// Prefixes, unlike the list above, which is compared whole. The Microsoft ones carry no trailing
// dot, so they match both the bare "application/vnd.ms-excel" and longer types that begin with it.
constexpr auto kDocumentFamilies = std::to_array<std::string_view>({
    "application/vnd.oasis.opendocument.", "application/vnd.openxmlformats-officedocument.",
    "application/vnd.ms-excel", "application/vnd.ms-powerpoint", "application/vnd.ms-word",
});

} // namespace

// Keeps one type per key: the heavier glob wins, and at equal weight the one added first stays.
// The order in which the files are read therefore decides ties.
void FileTypes::add(int weight, const std::string& type, const std::string& pattern, bool caseSensitive) {
    // Only the two plain forms are used: "*.ext" and a whole name; others are rare and need a matcher.
    const bool extension = pattern.size() > 2 && pattern.starts_with("*.") &&
                           pattern.find_first_of("*?[", 2) == std::string::npos;
    // "*.tar.gz" becomes the extension "tar.gz" and "makefile" a whole name, while "*.[ch]" and
    // "README*" are dropped here. A bare "*." is too short to be an extension and goes the same
    // way for its star.
    if (!extension && pattern.find_first_of("*?[") != std::string::npos) return;
    std::string key = extension ? pattern.substr(2) : pattern;
    // A case-sensitive glob keeps its spelling: "*.C" is stored as "C" and matches only a name
    // written so. The others are lowercased, which mimeType() relies on when it looks up the
    // lowercased name.
    if (!caseSensitive) key = text::lowercased(key);
    auto& into = extension ? extensions_ : names_;
    // emplace leaves an existing entry as it was and points `at` to it. The key may have been
    // moved from either way, so it must not be read after this.
    const auto [at, added] = into.emplace(std::move(key), Glob{weight, type});
    // Strictly greater: with 50 stored, a second glob of 50 changes nothing and one of 60 replaces
    // the type.
    if (!added && weight > at->second.weight) at->second = {weight, type};
}

FileTypes FileTypes::read(const std::vector<std::string>& globFiles) {
    FileTypes types;
    for (const auto& file : globFiles) {
        const auto contents = platform::readOutsideFile(file, 4 << 20);
        // A file that gives no contents is passed over, and the others still count.
        if (!contents) continue;
        std::istringstream lines(*contents);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line.front() == '#') continue;
            // weight:type:glob[:flags[:...]]
            const auto first = line.find(':');
            // Without a first colon this is npos as well, so the one test below covers lines with
            // no colon and with only one.
            const auto second = first == std::string::npos ? first : line.find(':', first + 1);
            if (second == std::string::npos) continue;
            const auto third = line.find(':', second + 1);
            // In "50:image/png:*.png" the colons are at 2 and 12, so the type is the 9 characters
            // from 3 and the glob runs from 13 to the end. A third colon, if there is one, ends
            // the glob and starts the flags.
            const std::string glob = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
            const std::string flags = third == std::string::npos ? std::string() : line.substr(third + 1);
            int weight = 50;
            try {
                // stoi throws both for text that does not start with a number and for a number too
                // large for int. Either costs this one line, not the rest of the file.
                weight = std::stoi(line.substr(0, first));
            } catch (...) {
                continue;
            }
            types.add(weight, line.substr(first + 1, second - first - 1), glob, flags.find("cs") != std::string::npos);
        }
    }
    // Only a result with no usable glob at all falls back to the built-in table. A single accepted
    // line from the files is enough to keep the table out, so the two are not mixed.
    if (types.extensions_.empty() && types.names_.empty()) {
        for (const auto& [extension, type] : kStandIn) types.add(50, std::string(type), "*." + std::string(extension), false);
    }
    return types;
}

// The list of files found, in its order, is the key of the cache. A machine with no readable
// database has the empty list as its key and gets the built-in table.
std::shared_ptr<const FileTypes> FileTypes::of(const LinuxPlaces& places) {
    std::vector<std::string> files;
    const auto add = [&](const std::string& folder) {
        // An empty folder would otherwise turn into "/mime/globs2" at the root of the file system.
        if (folder.empty()) return;
        const std::string file = folder + "/mime/globs2";
        if (std::find(files.begin(), files.end(), file) == files.end() && ::access(file.c_str(), R_OK) == 0) {
            files.push_back(file);
        }
    };
    // The home's file has to be first: at equal weight add() keeps what came earlier, so the
    // user's types win over the system's.
    add(places.dataHome);
    for (const auto& folder : places.systemDataFolders) add(folder);
    static std::mutex lock;
    static std::map<std::vector<std::string>, std::shared_ptr<const FileTypes>> known;
    // Held while read() runs, so two threads asking for the same list do not both parse it. Tables
    // stay for the life of the process, and a file edited later is not read again under the same
    // list.
    std::lock_guard guard(lock);
    auto& types = known[files];
    // If read() throws, the slot stays null and the next call tries again.
    if (!types) types = std::make_shared<const FileTypes>(read(files));
    return types;
}

std::string FileTypes::mimeType(std::string_view fileName) const {
    const std::string name(fileName);
    const std::string lower = text::lowercased(name);
    // The name as written goes first, so that a case-sensitive glob can match before the
    // lowercased form is tried.
    for (const auto* key : {&name, &lower}) {
        if (const auto at = names_.find(*key); at != names_.end()) return at->second.type;
    }
    // The longest extension first ("tar.gz" before "gz").
    for (std::size_t dot = name.find('.', 1); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        // For "a.tar.gz" the dot at 1 gives "tar.gz", and only if that is unknown does the dot at
        // 5 give "gz". The search for dots starts at index 1, so the leading dot of ".png" does
        // not make it a PNG.
        for (const auto* key : {&name, &lower}) {
            if (const auto at = extensions_.find(key->substr(dot + 1)); at != extensions_.end()) return at->second.type;
        }
    }
    return {};
}

// The type is compared as it stands, with no change of case. An empty type, which is mimeType()'s
// answer for an unknown name, is not personal, and neither is "text/html", although the built-in
// table knows it.
bool FileTypes::isPersonalContent(std::string_view type) {
    if (type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/")) return true;
    if (std::find(kDocumentTypes.begin(), kDocumentTypes.end(), type) != kDocumentTypes.end()) return true;
    return std::any_of(kDocumentFamilies.begin(), kDocumentFamilies.end(),
                       [&](std::string_view family) { return type.starts_with(family); });
}

} // namespace daziru::uninstall
