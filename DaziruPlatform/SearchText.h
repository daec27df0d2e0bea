#pragma once

#include <string>
#include <string_view>

namespace daziru::platform {

// The one search rule of every list with a search field: the query loses blanks and tabs at
// both ends (line breaks stay, the fields cannot hold any); an empty query keeps everything;
// otherwise a text matches when it contains the query, ignoring case. UTF-8 throughout.
class SearchText {
public:
    explicit SearchText(std::string_view query);

    bool isEmpty() const { return needle_.empty(); }
    // The trimmed, lower-cased query.
    const std::string& needle() const { return needle_; }
    bool matches(std::string_view text) const;

    // Blanks and tabs removed at both ends.
    static std::string_view trimmed(std::string_view query);

private:
    std::string needle_;
    bool ascii_ = true;
};

} // namespace daziru::platform
