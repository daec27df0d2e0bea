#pragma once

// Pieces of the engine's report and log texts; for the engine's own sources only.

#include <string>
#include <vector>

namespace daziru::contacts::report {

// The text in double quotes, with double quotes and backslashes escaped.
inline std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

// ["a", "b"]
inline std::string quotedList(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + quoted(items[i]);
    return text + "]";
}

} // namespace daziru::contacts::report
