/*
 * Checks how ClutterListFilter narrows and orders the large files and the downloads. Each call
 * takes a list, the criteria, a number and the index of each row, and returns the rows that pass;
 * the filter then holds the matching indices for the caller to read. One filter is used for
 * several calls in a row, so the tests also show that nothing from an earlier call lingers.
 */
#include "VuzavoVuzeraz/Clutter/ClutterListFilter.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::ClutterFile;
using daziru::clutter::DownloadItem;
using daziru::clutter::FileKind;

namespace {

// Reduces rows to their file names so that expectations stay short. The order is kept, so
// comparing the names also checks the sorting.
template <typename Item>
std::vector<std::string> names(const std::vector<Item>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        if constexpr (std::is_same_v<Item, ClutterFile>) {
            result.push_back(item.path.substr(item.path.rfind('/') + 1));
        } else {
            result.push_back(item.url.substr(item.url.rfind('/') + 1));
        }
    }
    return result;
}

} // namespace

TEST(ClutterListFilter, LargeFilesPassEveryChipAndTheSearch) {
    // A sparse disk image is as long as its length says, though it takes almost nothing.
    ClutterFile sparse = largeFile("/h/Disk Images/blank.img", 800'000'000, FileKind::diskImage);
    // At 4096 bytes on disk it would fail a size chip that went by allocation. It has to pass the
    // 500 MB chip by its length of 800 MB.
    sparse.allocatedSize = 4096;
    const std::vector<ClutterFile> files = {
        largeFile("/h/Movies/Holiday.mov", 2'000'000'000, FileKind::video, 400),
        largeFile("/h/Movies/clip.mov", 150'000'000, FileKind::video, 40),
        largeFile("/h/Disk Images/system.iso", 600'000'000, FileKind::diskImage),
        largeFile("/h/Documents/holiday notes.pdf", 120'000'000, FileKind::document, 800),
        sparse,
    };
    // Deliberately neither sorted nor counted from zero, so an index taken from a row's position
    // would be noticed.
    const std::vector<std::uint32_t> indices = {7, 3, 5, 1, 9};
    struct Case {
        ClutterLargeCriteria criteria;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {{}, {"Holiday.mov", "clip.mov", "system.iso", "holiday notes.pdf", "blank.img"}},
        {{.kind = FileKind::video}, {"Holiday.mov", "clip.mov"}},
        {{.size = ClutterSizeFilter::mb500}, {"Holiday.mov", "system.iso", "blank.img"}},
        {{.size = ClutterSizeFilter::gb1}, {"Holiday.mov"}},
        // Undated files never pass an age chip.
        {{.age = ClutterAgeFilter::year1}, {"Holiday.mov", "holiday notes.pdf"}},
        // Case-blind, blanks around the query ignored, matched against the whole path.
        {{.search = "  HOLIDAY\t"}, {"Holiday.mov", "holiday notes.pdf"}},
        {{.search = "movies/c"}, {"clip.mov"}},
        {{.search = "holiday", .kind = FileKind::document, .age = ClutterAgeFilter::years2}, {"holiday notes.pdf"}},
        {{.search = "nothing like it"}, {}},
    };
    ClutterListFilter filter;
    for (const auto& [criteria, shown] : cases) {
        SCOPED_TRACE(criteria.search);
        // The number stays 1 while the criteria change, so the filter has to notice new criteria
        // by themselves and not hand back its earlier rows.
        EXPECT_EQ(names(filter.large(&files, criteria, 1, &indices)), shown);
        EXPECT_EQ(filter.largeIndices().size(), shown.size());
    }
    EXPECT_EQ(filter.large(&files, {.kind = FileKind::diskImage}, 1, &indices).size(), 2u);
    // The disk images are the third and the fifth file, whose indices are 5 and 9.
    EXPECT_EQ(filter.largeIndices(), (std::vector<std::uint32_t>{5, 9}));
    EXPECT_TRUE(filter.large(nullptr, {}, 2, nullptr).empty());
    // The kinds of the whole list, in the kinds' declared order.
    auto kinds = ClutterListFilter::kinds(&files);
    EXPECT_EQ(std::set<FileKind>(kinds.begin(), kinds.end()),
              (std::set<FileKind>{FileKind::video, FileKind::diskImage, FileKind::document}));
    // Compares positions in kAllFileKinds, so the order expected is that of the list and not of
    // the enum's values.
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end(), [](FileKind a, FileKind b) {
        auto at = [](FileKind kind) {
            return std::find(daziru::clutter::kAllFileKinds.begin(), daziru::clutter::kAllFileKinds.end(), kind);
        };
        return at(a) < at(b);
    }));
}

TEST(ClutterListFilter, DownloadsSortOldestFirstWithIndicesBesideTheRows) {
    // Taken once and shared, so that the two dates are exactly equal and the name has to decide.
    const auto fortyDays = daysAgo(40);
    const std::vector<DownloadItem> items = {
        download("/h/Downloads/big.zip", 900, FileKind::archive, daysAgo(10)),
        download("/h/Downloads/b.deb", 500, FileKind::installer, fortyDays),
        download("/h/Downloads/A.deb", 400, FileKind::installer, fortyDays),
        download("/h/Downloads/undated.run", 300, FileKind::installer),
        download("/h/Downloads/old.pdf", 100, FileKind::document, daysAgo(400)),
    };
    const std::vector<std::uint32_t> indices = {10, 11, 12, 13, 14};
    ClutterListFilter filter;

    // Equal dates by name, ignoring case; an item without a date added comes last.
    EXPECT_EQ(names(filter.downloads(&items, {}, 1, &indices)),
              (std::vector<std::string>{"old.pdf", "A.deb", "b.deb", "big.zip", "undated.run"}));
    // The indices move with their rows: old.pdf was the fifth item and brings 14 to the front,
    // A.deb brings 12.
    EXPECT_EQ(filter.downloadIndices(), (std::vector<std::uint32_t>{14, 12, 11, 10, 13}));
    // By size the reviewer's order stands.
    EXPECT_EQ(names(filter.downloads(&items, {.sort = ClutterDownloadSort::size}, 1, &indices)),
              (std::vector<std::string>{"big.zip", "b.deb", "A.deb", "undated.run", "old.pdf"}));
    // The undated installer drops out, as no age can be told for it, and both others are 40 days
    // old.
    EXPECT_EQ(
        names(filter.downloads(&items, {.kind = FileKind::installer, .age = ClutterAgeFilter::month1}, 1, &indices)),
        (std::vector<std::string>{"A.deb", "b.deb"}));
    EXPECT_EQ(filter.downloadIndices(), (std::vector<std::uint32_t>{12, 11}));
    // Not indexed: the rows without numbers.
    EXPECT_EQ(filter.downloads(&items, {}, 2, nullptr).size(), 5u);
    // The indices of the call before must be cleared, or they would stand beside rows they do not
    // belong to.
    EXPECT_TRUE(filter.downloadIndices().empty());
}
