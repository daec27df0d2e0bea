#pragma once

#include "DaziruUninstall/LinuxPlaces.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace daziru::uninstall {

// A file's MIME type from its name, as the desktop's shared MIME database gives it (the globs
// of mime/globs2 in the data folders, the home's first); where no database is installed, a
// table of the common types stands in.
class FileTypes {
public:
    // The types of these places, read once per set of folders and kept.
    static std::shared_ptr<const FileTypes> of(const LinuxPlaces& places);
    // The types of the database files given (none: the stand-in table).
    static FileTypes read(const std::vector<std::string>& globFiles);

    // "image/png" for "Cover.PNG"; empty when the name matches no glob.
    std::string mimeType(std::string_view fileName) const;
    // Whether a file of the type is something a person makes or keeps: a picture, a sound, a
    // film, or a document (office files, PDF, e-books, TeX, plain and marked-up text).
    static bool isPersonalContent(std::string_view mimeType);

private:
    struct Glob {
        int weight = 0;
        std::string type;
    };
    void add(int weight, const std::string& type, const std::string& pattern, bool caseSensitive);

    std::map<std::string, Glob> extensions_; // "tar.gz", lowercased unless the glob is case-sensitive
    std::map<std::string, Glob> names_;      // whole file names
};

} // namespace daziru::uninstall
