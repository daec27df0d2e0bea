// Scans the Chromium and Firefox profiles of a HOME's Linux places with the privacy engine and,
// with "clean", clears history, downloads, cookies and form data by their recipes and moves the
// cache folders to the Trash (of $XDG_DATA_HOME, which the caller points into the same HOME).
//
//   privacy_clean HOME scan|clean
#include "DaziruPlatform/Trash.h"
#include "DaziruPrivacy/BrowserPrivacyScanner.h"
#include "DaziruPrivacy/SQLiteDatabase.h"

#include <cstdio>
#include <set>
#include <string>

using namespace daziru::privacy;

// The scan is complete before the loop starts, so the printed figures describe the profiles as
// they were before any cleaning. Each category is printed first, then cleaned if asked. A failed
// step is counted and the loop goes on. The exit status is 2 for wrong arguments, 1 if a step
// failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[2]) != "scan" && std::string(argv[2]) != "clean")) {
        std::fprintf(stderr, "usage: privacy_clean HOME scan|clean\n");
        return 2;
    }
    PrivacyEnvironment environment;
    environment.home = standardizedPath(argv[1]);
    environment.userTemporaryDirectory = "/tmp";
    // Built from HOME's argument, not from the caller's XDG variables, so the scan looks under
    // that folder only.
    environment.linuxPlaces =
        LinuxPlaces{environment.home + "/.config", environment.home + "/.cache", environment.home + "/.local/share"};
    environment.scratchDirectory = environment.home + "/.cache/VuzavoVuzeraz/DaziruPrivacy";
    // With an empty list no browser counts as running, whatever is open on this machine.
    StaticRunningApplicationProbe running({});
    LiveAccessProbe access;
    auto reports = BrowserPrivacyScanner(environment, running, access).scan({Browser::chromium, Browser::firefox});
    const std::set<PrivacyCategory> cleaned = {PrivacyCategory::browsingHistory, PrivacyCategory::downloadHistory,
                                               PrivacyCategory::cookies, PrivacyCategory::cache,
                                               PrivacyCategory::formAutofill};
    int failures = 0;
    for (const BrowserReport& browser : reports) {
        for (const ProfileReport& profile : browser.profiles) {
            for (const CategoryReport& category : profile.categories) {
                // A category without an item count prints -1, which keeps it apart from one
                // counted as 0.
                std::printf("%s/%s %s: %lld items, %lld bytes\n", std::string(rawValue(browser.browser)).c_str(),
                            profile.profile.profileID.c_str(), std::string(rawValue(category.category)).c_str(),
                            static_cast<long long>(category.itemCount ? category.itemCount->value : -1),
                            static_cast<long long>(category.size));
                // Categories outside the cleaned set are reported but left alone, even with
                // "clean".
                if (std::string(argv[2]) != "clean" || !cleaned.count(category.category)) continue;
                for (const CleanupTarget& target : category.targets) {
                    if (target.kind == CleanupTarget::Kind::clearRows) {
                        try {
                            // The recipe is dereferenced only for targets of the clearRows kind;
                            // the other kinds are moved as whole paths below.
                            DatabaseCleaner::clear(target.url, *target.recipe);
                        } catch (const DatabaseError& error) {
                            std::fprintf(stderr, "clear %s: %s (%d)\n", target.url.c_str(), error.what(), error.code);
                            ++failures;
                        }
                    } else if (auto moved = daziru::platform::moveToTrash(target.url); !moved) {
                        std::fprintf(stderr, "trash %s: %s\n", target.url.c_str(), moved.error().message.c_str());
                        ++failures;
                    }
                }
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
