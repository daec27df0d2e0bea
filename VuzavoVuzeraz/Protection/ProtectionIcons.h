#pragma once

#include "DaziruPrivacy/Models.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

// The icon of each browser's application, looked up once per browser: the Icon of its desktop
// entry (the first of its entry ids found under the XDG data folders). Views load that name from
// the icon theme. Main thread only.
class ProtectionIcons {
public:
    // The folders searched for "applications/<id>.desktop"; the XDG data folders by default.
    explicit ProtectionIcons(std::optional<std::vector<std::string>> dataDirs = std::nullopt);

    // The Icon value (a theme name or an absolute file); none when no entry names one.
    std::optional<std::string> icon(daziru::privacy::Browser browser);

    // The desktop entry ids that stand for the browser's bundle identifiers, in order.
    static std::vector<std::string> desktopIDs(daziru::privacy::Browser browser);

    const std::map<daziru::privacy::Browser, std::optional<std::string>>& cache() const { return cache_; }
    int lookups() const { return lookups_; }

private:
    std::optional<std::vector<std::string>> dataDirs_;
    std::map<daziru::privacy::Browser, std::optional<std::string>> cache_;
    int lookups_ = 0;
};

} // namespace vuzavo
