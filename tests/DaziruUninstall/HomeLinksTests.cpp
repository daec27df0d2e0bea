#include "DaziruUninstall/HomeLinks.h"
#include "tests/Support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace daziru::uninstall;
namespace fs = std::filesystem;

// The walk finds links at any depth of the home and leaves out the trees machines fill (caches,
// the Trash, version-control stores, node_modules, language tools' package stores); it says when
// it stopped at its limit.
TEST(HomeLinks, FindsLinksAtAnyDepthAndLeavesOutWhatMachinesFill) {
    daziru::test::TempDir temp;
    const std::string home = (temp / "home").string();
    const LinuxPlaces places = LinuxPlaces::of(home, (temp / "system").string());
    const struct {
        const char* link;
        bool found;
    } cases[] = {
        {"links/nexo-current", true},
        {"Documents/a/b/c/d/e/f/g/h/i/j/deep", true},
        {".local/bin/tool", true},
        {".cache/app/current", false},
        {".local/share/Trash/files/old", false},
        {"code/site/node_modules/.bin/tsc", false},
        {"code/site/.git/refs/x", false},
        {".cargo/registry/src/x", false},
        {".var/app/org.example.App/current", false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const fs::path at = fs::path(home) / c.link;
        fs::create_directories(at.parent_path());
        fs::create_symlink("elsewhere", at);
        if (c.found) expected.push_back(at.string());
    }
    std::sort(expected.begin(), expected.end());
    const auto found = HomeLinks::find(places);
    EXPECT_TRUE(found.complete);
    EXPECT_EQ(found.links, expected);
    const auto cut = HomeLinks::find(places, {}, 3);
    EXPECT_FALSE(cut.complete);
    EXPECT_LE(cut.entries, 4u);
}
