/*
 * Checks how AppsListFilter turns a list of applications into the visible one, given a search
 * text, a filter and a sort. The current time is passed to apply(), so date limits can be tested
 * without a clock. Each table pairs a choice with the names expected from one fixed list, and the
 * comparison includes their order.
 */
#include "VuzavoVuzeraz/Applications/AppsListFilter.h"
#include "tests/VuzavoVuzerazCore/AppsTestApps.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::uninstall::InstalledApp;
using std::chrono::hours;

TEST(AppsListFilter, SearchMatchesTrimmedNamesAndIdentifiersIgnoringCase) {
    // Zeta has "Quill" in its identifier alone, so "qui" finds Quiet by name and Zeta by
    // identifier. Ölpreis shows that ignoring case reaches beyond ASCII letters.
    const std::vector<InstalledApp> apps = {appNamed("Editor", "com.example.editor"),
                                            appNamed("Zeta", "org.Quill.zeta"), appNamed("Ölpreis"), appNamed("Quiet")};
    const auto now = std::chrono::system_clock::now();
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {" ", {"Editor", "Quiet", "Zeta", "Ölpreis"}}, // nothing left to search for
        {" \tedit \t", {"Editor"}},
        {"QUILL", {"Zeta"}}, // only the identifier matches
        {"qui", {"Quiet", "Zeta"}},
        {"ÖL", {"Ölpreis"}},
        {"example", {"Editor"}},
        {"edit\n", {}}, // line breaks are part of the text
    };
    for (const auto& [search, expected] : cases) {
        EXPECT_EQ(namesOf(AppsListFilter{search, AppFilter::all, AppSort::name}.apply(apps, now)), expected) << search;
    }
}

TEST(AppsListFilter, FiltersKeepWhatTheyPromise) {
    const auto now = std::chrono::system_clock::now();
    // Counts back from the same instant that apply() receives, so an age of 89 or 91 days cannot
    // drift while the test runs.
    auto daysAgo = [&](int days) { return now - hours(24 * days); };
    std::vector<InstalledApp> apps;
    auto add = [&](std::string name, auto change) {
        auto app = appNamed(std::move(name));
        change(app);
        apps.push_back(app);
    };
    // 91 days without use count as unused and the 89 of the next one do not.
    add("Old", [&](InstalledApp& app) { app.lastUsedDate = daysAgo(91); });
    add("Recent", [&](InstalledApp& app) { app.lastUsedDate = daysAgo(89); });
    // An application with no recorded use is not called unused.
    add("Never", [](InstalledApp&) {});
    // Self and Chess were last used 400 days ago, yet neither is listed as unused. They differ
    // under thirdParty, which keeps Self and drops Chess.
    add("Self", [&](InstalledApp& app) {
        app.isSelf = true;
        app.lastUsedDate = daysAgo(400);
    });
    add("Chess", [&](InstalledApp& app) {
        app.isAppleSystemApp = true;
        app.lastUsedDate = daysAgo(400);
    });
    // The limit for large is inclusive: 1,000,000,000 bytes pass, one byte less does not, and an
    // unmeasured application never does.
    add("Big", [](InstalledApp& app) { app.sizeOnDisk = 1'000'000'000; });
    add("Almost", [](InstalledApp& app) { app.sizeOnDisk = 999'999'999; });
    add("Shop", [](InstalledApp& app) { app.isAppStoreApp = true; });

    const std::pair<AppFilter, std::vector<std::string>> cases[] = {
        {AppFilter::all, {"Almost", "Big", "Chess", "Never", "Old", "Recent", "Self", "Shop"}},
        {AppFilter::unused, {"Old"}},
        {AppFilter::large, {"Big"}},
        {AppFilter::store, {"Shop"}},
        {AppFilter::thirdParty, {"Almost", "Big", "Never", "Old", "Recent", "Self"}},
    };
    for (const auto& [filter, expected] : cases) {
        EXPECT_EQ(namesOf(AppsListFilter{"", filter, AppSort::name}.apply(apps, now)), expected) << rawValue(filter);
    }
}

TEST(AppsListFilter, SortsPutMissingValuesLastInNameOrder) {
    const auto now = std::chrono::system_clock::now();
    // Name order ignores case, which puts beta before Delta, and compares digits as numbers, which
    // puts App 9 before App 10.
    std::vector<InstalledApp> apps = {appNamed("beta"),  appNamed("Alpha"), appNamed("App 10"),
                                      appNamed("App 9"), appNamed("Gamma"), appNamed("Delta")};
    apps[0].sizeOnDisk = 0;                // beta: zero, with the unmeasured ones
    // Gamma comes before Delta in the input but after it in the result, so equal sizes fall back
    // to the name and not to the input order.
    apps[4].sizeOnDisk = 500;              // Gamma
    apps[5].sizeOnDisk = 500;              // Delta: same size as Gamma
    apps[2].lastUsedDate = now - hours(1); // App 10
    apps[3].lastUsedDate = now - hours(1); // App 9: same date
    apps[5].lastUsedDate = now;            // Delta: newest

    const std::pair<AppSort, std::vector<std::string>> cases[] = {
        {AppSort::name, {"Alpha", "App 9", "App 10", "beta", "Delta", "Gamma"}},
        {AppSort::size, {"Delta", "Gamma", "Alpha", "App 9", "App 10", "beta"}},
        {AppSort::lastUsed, {"Delta", "App 9", "App 10", "Alpha", "beta", "Gamma"}},
    };
    for (const auto& [sort, expected] : cases) {
        EXPECT_EQ(namesOf(AppsListFilter{"", AppFilter::all, sort}.apply(apps, now)), expected) << rawValue(sort);
    }
}
