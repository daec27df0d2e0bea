/*
 * Checks a selection made of three separate sets: browser profile categories, trace categories and
 * finding ids. The first test carries one object through a chain of toggles, so each expectation
 * depends on the calls before it. The second narrows a const selection and compares whole values.
 */
#include "VuzavoVuzeraz/Protection/ProtectionSelection.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::privacy::Browser;
using daziru::privacy::BrowserCategoryKey;
using daziru::privacy::PrivacyCategory;
using daziru::privacy::TraceCategory;

namespace {

BrowserCategoryKey key(Browser browser, std::string profile, PrivacyCategory category) {
    return {{browser, std::move(profile)}, category};
}

} // namespace

TEST(ProtectionSelection, ProfileTogglesAllOrNoneAndReportsItsState) {
    const std::vector<BrowserCategoryKey> profile = {key(Browser::firefox, "default", PrivacyCategory::cache),
                                                     key(Browser::firefox, "default", PrivacyCategory::cookies)};
    const BrowserCategoryKey other = key(Browser::chromium, "Default", PrivacyCategory::cache);
    // One of the two profile keys is present, which makes the group start as some; the chromium
    // key is there to show that group toggles leave it alone.
    ProtectionSelection selection({profile[0], other}, {}, {});
    EXPECT_EQ(selection.state(profile), SelectionState::some);
    selection.toggleAll(profile); // some: everything comes in
    EXPECT_EQ(selection.state(profile), SelectionState::all);
    selection.toggleAll(profile); // all: everything goes, the other profile stays
    EXPECT_EQ(selection.state(profile), SelectionState::none);
    EXPECT_EQ(selection.categories(), std::set<BrowserCategoryKey>{other});
    // An empty group counts as none even though the selection still holds a key.
    EXPECT_EQ(selection.state({}), SelectionState::none);

    // The profile was emptied above, so one of its two keys gives some again. The trace and the
    // finding go in here and come out with the second toggle.
    selection.toggle(profile[1]);
    selection.toggle(TraceCategory::shellHistory);
    selection.toggle(std::string("login:agent"));
    EXPECT_EQ(selection.state(profile), SelectionState::some);
    selection.toggle(TraceCategory::shellHistory);
    selection.toggle(std::string("login:agent"));
    EXPECT_TRUE(selection.traces().empty());
    EXPECT_TRUE(selection.findings().empty());
}

TEST(ProtectionSelection, WithinKeepsOnlyWhatMayStillBeChosen) {
    const BrowserCategoryKey cache = key(Browser::firefox, "default", PrivacyCategory::cache);
    const BrowserCategoryKey history = key(Browser::firefox, "default", PrivacyCategory::browsingHistory);
    const ProtectionSelection selection({cache, history}, {TraceCategory::recentItems, TraceCategory::shellHistory},
                                        {"a", "b"});
    // Each argument mixes values the selection has with one it lacks. The chromium key,
    // quickLookThumbnails and "c" are allowed but were not chosen, so they must not be added.
    const ProtectionSelection kept =
        selection.within({history, key(Browser::chromium, "Default", PrivacyCategory::cache)},
                         {TraceCategory::shellHistory, TraceCategory::quickLookThumbnails}, {"b", "c"});
    EXPECT_EQ(kept, ProtectionSelection({history}, {TraceCategory::shellHistory}, {"b"}));
    // Empty sets allow nothing; they do not mean that there is no limit.
    EXPECT_EQ(selection.within({}, {}, {}), ProtectionSelection());
}
