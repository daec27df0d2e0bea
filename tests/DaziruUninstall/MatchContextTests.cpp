/*
 * Checks how MatchContext decides whether a file, folder, launch job or bundle belongs to one
 * application, given the other applications installed beside it. Each test builds the applications
 * in memory, makes a context from one of them and the rest, and compares the answers with tables
 * of expected results. Answers are turned into short texts by show(), so that a mismatch can be
 * read in the test's output. Most of the rules are plain text work on names and identifiers; the
 * vendor folder and bundle tests also write a temporary folder.
 */
#include "BundleFixtures.h"
#include "DaziruUninstall/MatchContext.h"
#include "ScriptedProbe.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::platform::PropertyDictionary;
using daziru::test::TempDir;
namespace fs = std::filesystem;
using C = MatchConfidence;
using R = MatchReason;

namespace {

// Sets just the fields the matching tests vary and leaves the rest at their defaults. The path
// need not exist, as most of the tests work on the text alone.
InstalledApp embeddingApp(std::string url, std::optional<std::string> identifier, std::string name,
                          std::vector<std::string> embedded = {}, std::optional<std::string> team = std::nullopt) {
    InstalledApp app;
    app.url = std::move(url);
    app.bundleIdentifier = std::move(identifier);
    app.name = std::move(name);
    app.embeddedBundleIdentifiers = std::move(embedded);
    app.teamIdentifier = std::move(team);
    return app;
}

// Joins the confidence's number and the reason's name with a space, so both have to agree for two
// results to be equal. No match becomes "none", which the tables use directly.
std::string show(const std::optional<Match>& match) {
    if (!match) return "none";
    return std::to_string(rawValue(match->confidence)) + " " + std::string(rawValue(match->reason));
}

std::string show(C confidence, R reason) { return show(Match{confidence, reason}); }

// The mixed case in the identifier shows that comparisons are made on the lowered form. Of the
// three embedded identifiers one is its own, one has another vendor's prefix, and one is the
// identifier of kHelper below.
const InstalledApp kEditor = embeddingApp("/A/Editor.app", "com.Maker.Editor", "Editor",
                                          {"com.maker.editor.agent", "com.other.thing", "com.maker.editor.helper"});
const InstalledApp kHelper = embeddingApp("/A/Helper Tool.app", "com.maker.editor.helper", "Helper Tool");

} // namespace

TEST(MatchContext, CatalogueFacts) {
    // The second item is the same application with its path written differently:
    // "/A/./Editor.app/" and "/A/Editor.app" name one place. It has to be recognised as such, or
    // the application would count as its own twin.
    const std::vector<InstalledApp> catalogue{kEditor, embeddingApp("/A/./Editor.app/", "com.maker.editor", "Editor"),
                                              kHelper};
    const MatchContext context(kEditor, catalogue);
    ASSERT_EQ(context.otherApps.size(), 1u); // the same URL twice is no twin
    EXPECT_EQ(*context.otherApps.front(), kHelper);
    EXPECT_FALSE(context.hasInstalledTwin);
    EXPECT_EQ(context.primaryIdentifier, "com.maker.editor");
    // Another vendor's and another application's identifiers are not the application's own.
    EXPECT_EQ(context.embeddedIdentifiers, std::vector<std::string>{"com.maker.editor.agent"});
    EXPECT_TRUE(context.otherVendorTokens.contains("helper")); // first word of "Helper Tool"
    EXPECT_TRUE(context.otherVendorTokens.contains("maker"));

    // A twin is the same identifier, whatever its case, at another path. Here the copy lies in /B,
    // so the two really are separate installations.
    EXPECT_TRUE(
        MatchContext(kEditor, {kEditor, embeddingApp("/B/Editor.app", "COM.MAKER.EDITOR", "Editor")}).hasInstalledTwin);
    // "loner" has no dot and so no vendor part to compare with, which is why even an embedded
    // identifier that starts with it is not taken over.
    const auto loner = embeddingApp("/A/Loner.app", "loner", "Loner", {"loner.agent.x"});
    EXPECT_TRUE(MatchContext(loner, {}).embeddedIdentifiers.empty()); // no vendor prefix, nothing embedded
}

TEST(MatchContext, IdentifierRules) {
    const MatchContext context(kEditor, {kEditor, kHelper});
    // Extensions such as .plist are dropped first, so "com.maker.editor.plist" equals the
    // identifier and is exact, while "com.maker.editor.cache" goes on after it and is strong. The
    // prefix has to end at a dot: "com.maker.editorial" begins with the same letters and is no
    // match. A longer identifier of another application wins, which is why the helper's names give
    // none.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com.maker.editor.plist", show(C::exact, R::bundleIdentifier)},
        {"COM.Maker.Editor.savedState", show(C::exact, R::bundleIdentifier)},
        {"com.maker.editor", show(C::exact, R::bundleIdentifier)},
        {"com.maker.editor.cache", show(C::strong, R::bundleIdentifierPrefix)},
        {"com.maker.editor.agent.plist", show(C::exact, R::embeddedBundleIdentifier)},
        {"com.maker.editor.agent.x", show(C::strong, R::bundleIdentifierPrefix)},
        {"com.maker.editor.helper", "none"}, // another application's, more specific
        {"com.maker.editor.helper.data", "none"},
        {"com.maker.editorial", "none"},
        {"com.maker.editor.app", show(C::exact, R::bundleIdentifier)}, // stem with the bundle extension stripped
        {"com.apple.com.maker.editor", "none"},
        {"editor", "none"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(show(context.identifierMatch(name)), expected) << name;

    // The com.apple case in the table above is refused for a foreign application; an application
    // that itself has such an identifier must still match its own files.
    const MatchContext apple(embeddingApp("/S/Mail.app", "com.apple.mail", "Mail"), {});
    EXPECT_EQ(show(apple.identifierMatch("com.apple.mail.plist")), show(C::exact, R::bundleIdentifier));
    // Without an identifier there is nothing to compare, even though the display name Editor is
    // the last part of the tested text.
    const MatchContext anonymous(embeddingApp("/A/Editor.app", std::nullopt, "Editor"), {});
    EXPECT_EQ(show(anonymous.identifierMatch("com.maker.editor")), "none");
}

TEST(MatchContext, NameRules) {
    auto app = embeddingApp("/A/Editor.app", "com.maker.editor", "Editor");
    // With these two the application goes by three names, Editor, Edt and Word, and the table
    // tries each of them.
    app.bundleName = "Edt";
    app.executableName = "Word";
    // Has the same identifier as the editor but a name that does not occur in it, so its name can
    // give no more than a weak match.
    auto scribe = embeddingApp("/A/Scribe.app", "com.maker.editor", "Scribe");
    const std::vector<InstalledApp> others = {embeddingApp("/A/Notes.app", "com.pad.notes", "Notes"),
                                              embeddingApp("/A/Word Smith.app", "com.smith.word", "Word Smith")};
    const MatchContext context(app, others);
    // Case and punctuation do not count, so "e-d-i-t-o-r" is read as "editor". The name has to
    // agree as a whole: "Ed" and "Editorx" are no match. "Word" is the executable's name, yet it
    // is refused because Word Smith begins with it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Editor", show(C::strong, R::appNameInBundleIdentifier)},
        {"e-d-i-t-o-r", show(C::strong, R::appNameInBundleIdentifier)},
        {"Edt", show(C::weak, R::appName)}, // three characters are never more than weak
        {"Word", "none"},                   // first word of another application's name
        {"Notes", "none"},
        {"Ed", "none"},
        {"Editorx", "none"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(show(context.nameMatch(name)), expected) << name;

    EXPECT_EQ(show(MatchContext(scribe, others).nameMatch("Scribe")), show(C::weak, R::appName));
    // The same name that was strong above is weak here, because there is no identifier to confirm
    // it.
    EXPECT_EQ(show(MatchContext(embeddingApp("/A/Editor.app", std::nullopt, "Editor"), {}).nameMatch("Editor")),
              show(C::weak, R::appName));
    // A name another application bears, or a generic one, never counts.
    EXPECT_EQ(show(MatchContext(app, {embeddingApp("/B/Other.app", "com.b.other", "Editor")}).nameMatch("Editor")),
              "none");
    // The name does occur in com.x.helper, which would make it strong, but Helper is too general a
    // word to say whose folder it is.
    EXPECT_EQ(show(MatchContext(embeddingApp("/A/Helper.app", "com.x.helper", "Helper"), {}).nameMatch("Helper")),
              "none");
}

TEST(MatchContext, VendorFolders) {
    // The vendor is the middle part of com.maker.editor. The display name repeats it on purpose,
    // to see that "Maker Editor" is also known as "editor" inside the vendor's folder.
    const MatchContext context(embeddingApp("/A/Editor.app", "com.maker.editor", "Maker Editor", {}, "TEAM000001"), {});
    for (const auto* name : {"Maker", "MAKER", "ma-ker"}) EXPECT_TRUE(context.isVendorFolderName(name)) << name;
    EXPECT_FALSE(context.isVendorFolderName("Makers"));
    // The vendor part of com.ab.x has two letters, too few to claim a folder by.
    EXPECT_FALSE(MatchContext(embeddingApp("/A/X.app", "com.ab.x", "X"), {}).isVendorFolderName("ab"));
    EXPECT_TRUE(context.vendorChildNames().contains("editor")); // "makereditor" without the vendor

    struct Case {
        std::vector<std::string> children;
        bool shared;                                               // another application has the same team
        std::vector<std::pair<std::string, std::string>> expected; // "." is the folder itself
    };
    // When every child belongs to the application, the folder as a whole is a strong match; when
    // some do, just those children are. With no child of its own, or none at all, the folder is
    // weak. Once another application has the same team, the folder itself is not offered any more,
    // and a matching child still is.
    const std::vector<Case> cases = {
        {{"Editor", "com.maker.editor.cache"}, false, {{".", show(C::strong, R::vendorFolder)}}},
        {{"Editor", "Other"}, false, {{"Editor", show(C::strong, R::vendorFolderAppName)}}},
        {{"Other"}, false, {{".", show(C::weak, R::vendorFolder)}}},
        {{}, false, {{".", show(C::weak, R::vendorFolder)}}},
        {{"Editor"}, true, {{"Editor", show(C::strong, R::vendorFolderAppName)}}},
        {{"Other"}, true, {}},
    };
    const auto sharedTeam = embeddingApp("/A/Paint.app", "com.painter.paint", "Paint", {}, "TEAM000001");
    for (const auto& c : cases) {
        // A fresh folder for each case, so children written for one case are not seen by the next.
        TempDir temp;
        const auto folder = temp.makeDir("Maker");
        for (const auto& child : c.children) temp.writeFile("Maker/" + child);
        // Takes the application from the first context and changes only the company it keeps: one
        // more application of the same team, or nobody.
        const MatchContext probeContext(context.app, c.shared ? std::vector{sharedTeam} : std::vector<InstalledApp>{});
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& [url, match] : probeContext.vendorFolderMatches(folder.string())) {
            // The temporary folder has a different path on each run, so the results are cut down
            // to "." for the folder and the bare name for a child.
            got.emplace_back(url == folder.string() ? "." : fs::path(url).filename().string(), show(match));
        }
        // Puts the results in a fixed order, so the comparison does not depend on the order in
        // which the folder was read.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << testing::PrintToString(c.children) << " shared " << c.shared;
    }
}

TEST(MatchContext, LaunchJobRules) {
    const auto other = embeddingApp("/A/Other.app", "com.other.app", "Other");
    const MatchContext context(embeddingApp("/A/Editor.app", "com.maker.editor", "Editor", {"com.maker.editor.agent"}),
                               {other});
    // Wraps the values in an optional, because launchdMatch is also asked about a job whose plist
    // is not available. An absent label or program is passed as nullopt.
    const auto plist = [](std::optional<std::string> label, std::optional<std::string> program,
                          std::vector<std::string> associated = {}) {
        return std::optional<LaunchdPlist>(LaunchdPlist{std::move(label), std::move(program), std::move(associated)});
    };
    struct Case {
        std::string fileName;
        std::optional<LaunchdPlist> plist;
        std::string expected;
    };
    // The program's path speaks first: the second job bears the editor's label but runs a program
    // inside Other.app, so it is none. An associated bundle comes next and can also rule the job
    // out, as the fourth case shows. Only then does the label count, and without a plist the file
    // name takes its place, where "updater" after the identifier makes it strong.
    const std::vector<Case> cases = {
        {"x.plist", plist("unrelated", "/A/Editor.app/Contents/MacOS/agent"), show(C::exact, R::launchJobProgram)},
        {"com.maker.editor.plist", plist("com.maker.editor", "/A/Other.app/Contents/MacOS/agent"), "none"},
        {"x.plist", plist("x", "/usr/bin/agent", {"COM.MAKER.EDITOR.AGENT"}),
         show(C::exact, R::launchJobAssociatedBundle)},
        {"com.maker.editor.plist", plist(std::nullopt, std::nullopt, {"com.other.app"}), "none"},
        {"x.plist", plist("com.maker.editor", "relative/agent"), show(C::exact, R::launchJobLabel)},
        {"com.maker.editor.updater.plist", std::nullopt, show(C::strong, R::launchJobLabel)},
        {"x.plist", plist("y", "/usr/bin/agent", {"com.unknown.app"}), "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(context.launchdMatch(c.fileName, c.plist)), c.expected) << c.fileName;
    // Without an identifier only the program can tell.
    const MatchContext anonymous(embeddingApp("/A/Editor.app", std::nullopt, "Editor"), {});
    // The label would fit the editor's usual identifier, but this context has none; the match
    // comes from the program lying inside /A/Editor.app.
    EXPECT_EQ(show(anonymous.launchdMatch("x.plist", plist("com.maker.editor", "/A/Editor.app/agent"))),
              show(C::exact, R::launchJobProgram));
}

TEST(MatchContext, BundleRules) {
    TempDir temp;
    const auto other = embeddingApp("/A/Notes.app", "com.pad.notes", "Notes", {}, "TEAM000002");
    const auto editor = embeddingApp("/A/Editor.app", "com.maker.editor", "Editor", {}, "TEAM000001");
    // With no identifier the Info dictionary is left empty, so such a bundle can be told by its
    // file name alone.
    const auto bundle = [&](const std::string& name, std::optional<std::string> identifier) {
        PropertyDictionary info;
        if (identifier) info.set("CFBundleIdentifier", *identifier);
        return test::writeBundle(temp / name, info);
    };
    test::ScriptedProbe probe;
    const auto signedBundle = bundle("Viewer.qlgenerator", "net.some.viewer");
    // The team is given to the probe by path, before any context asks for it. The bundle's own
    // identifier and name say nothing about the editor, so its team is the one thing that can
    // connect them.
    probe.teams[signedBundle] = "TEAM000001";
    struct Case {
        std::string bundle;
        std::vector<InstalledApp> others;
        std::string expected;
    };
    // A foreign identifier beats a fitting name: "Editor Notes.plugin" belongs to Notes, while
    // Editor.prefPane, whose identifier nobody in the list claims, is matched by name. The signed
    // bundle appears twice: its team makes it strong beside Notes, which has another team, and
    // none beside Paint, which shares the editor's.
    const std::vector<Case> cases = {
        {bundle("Plug.plugin", "com.maker.editor.viewer"), {other}, show(C::strong, R::bundleIdentifierPrefix)},
        {bundle("Editor Notes.plugin", "com.pad.notes.plugin"), {other}, "none"},
        {bundle("com.maker.editor.service", std::nullopt), {other}, show(C::exact, R::bundleIdentifier)},
        {signedBundle, {other}, show(C::strong, R::teamSignedBundle)},
        {signedBundle, {embeddingApp("/A/Paint.app", "com.painter.paint", "Paint", {}, "TEAM000001")}, "none"},
        {bundle("Editor.prefPane", "net.third.party"), {other}, show(C::strong, R::appNameInBundleIdentifier)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(MatchContext(editor, c.others).bundleMatch(c.bundle, probe)), c.expected) << c.bundle;
    }
}
