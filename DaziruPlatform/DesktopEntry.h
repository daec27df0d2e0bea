#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {

// A freedesktop.org desktop entry file (".desktop"): the keys of its [Desktop Entry] group.
// Used for application launchers, XDG autostart entries and the application of a process.
struct DesktopEntry {
    // Unlocalised keys with their values unescaped ("\s", "\n", "\t", "\r", "\\"); localised
    // variants ("Name[de]") are not kept. A key given twice keeps its first value.
    std::map<std::string, std::string> values;
    // Localised variants by their full key ("Name[de_DE]"), unescaped the same way.
    std::map<std::string, std::string> localizedValues;

    std::optional<std::string> value(std::string_view key) const;
    // The value for the first of the locales ("de_DE@euro", "de_DE", "de@euro", "de" for each
    // one given, as the format matches them) that has one, else the unlocalised value.
    std::optional<std::string> localizedValue(std::string_view key, const std::vector<std::string>& locales) const;
    // "true" or "false" exactly; anything else is no Boolean.
    std::optional<bool> boolean(std::string_view key) const;

    bool operator==(const DesktopEntry&) const = default;
};

// The [Desktop Entry] group of the text; nothing when the text has no such group.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);
// The file read and parsed; nothing when it cannot be read or has no such group.
std::optional<DesktopEntry> readDesktopEntry(const std::string& path);

// The locales desktop entries are shown in, most wanted first: $LANGUAGE's list, then $LC_ALL,
// $LC_MESSAGES or $LANG (the first that is set), each without its encoding; "C" and "POSIX"
// left out.
std::vector<std::string> messageLocales();

// An Exec value split into its argument vector by the desktop entry format's quoting rules (double
// quotes with "\\" escapes inside them), with the field codes (%f %F %u %U %i %c %k and the
// deprecated ones) removed and "%%" written as "%". Nothing when the quoting is broken.
// `singleQuotes`: single quotes quote too, everything up to the next one taken as it is written,
// as desktops that read Exec with a shell's rules do (an entry's "sh -c '...'").
std::optional<std::vector<std::string>> splitExec(std::string_view exec, bool singleQuotes = false);

// The text with the key of the [Desktop Entry] group set to the value: the first line of that
// key is replaced, or a line is added at the end of the group; every other line stays as it
// is. The value is escaped as the format wants. A text without the group gets one.
std::string withDesktopEntryValue(std::string_view text, std::string_view key, std::string_view value);

// The program of an Exec argument vector as an absolute path: the first word when it is one,
// else the first executable of that name on $PATH (or /usr/local/bin:/usr/bin:/bin); nothing
// when neither gives one.
std::optional<std::string> resolveProgram(const std::string& word);
// The same with the folders to search given (colon-separated, like $PATH).
std::optional<std::string> resolveProgram(const std::string& word, const std::string& searchPath);

// An icon file for an Icon value: an absolute path as it is when it exists, else the first of
// <data dir>/icons/hicolor/{scalable,256x256,128x128,64x64,48x48,32x32}/apps/<name>.{svg,png}
// and <data dir>/pixmaps/<name>.{png,svg,xpm} that exists.
std::optional<std::string> findIconFile(const std::string& icon, const std::vector<std::string>& dataDirs);

} // namespace daziru::platform
