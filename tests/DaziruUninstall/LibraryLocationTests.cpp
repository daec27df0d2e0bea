/*
 * Checks the table of folders that the search walks and the reader that pulls a job's label,
 * program and associated bundles out of a launchd property list. The table is built from
 * SearchRoots and compared by index, so the order of its rows is part of what is tested. The
 * reader gets small files written to a temporary folder, from complete ones to ones with wrong
 * types, and has to tell a usable dictionary with missing fields from a file it can't read.
 */
#include "DaziruPlatform/PropertyList.h"
#include "DaziruUninstall/LibraryLocation.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::platform::PropertyDictionary;
using daziru::platform::PropertyList;
using daziru::test::TempDir;
using Style = LibraryLocation::Style;

namespace {

// Starts from the fixture under "/f" and replaces the per-user folders, so by default the table
// has no rows for them.
SearchRoots roots(std::vector<std::string> darwin = {}) {
    SearchRoots value = SearchRoots::fixture("/f");
    value.darwinUserDirectories = std::move(darwin);
    return value;
}

} // namespace

// Inserting or moving a row changes the indexes below, so this test has to be updated together
// with the table.
TEST(LibraryLocation, TableRowsAndTheirOrder) {
    const auto table = LibraryLocation::all(roots());
    ASSERT_EQ(table.size(), 31u);
    const std::string user = "/f/Library/";
    const std::string local = "/f/.daziru-fixture/system/Library/";
    for (const auto& row : table) {
        EXPECT_TRUE(row.url.starts_with(user) || row.url.starts_with(local)) << row.url;
        EXPECT_NE(row.domain, LibraryDomain::system);
        // The two prefixes can't overlap, so this ties the domain to the folder in both
        // directions: a user row lies in the home's library and a local row doesn't.
        EXPECT_EQ(row.domain == LibraryDomain::user, row.url.starts_with(user)) << row.url;
    }
    EXPECT_EQ(table[0], (LibraryLocation{user + "Application Support", LeftoverKind::applicationSupport,
                                         LibraryDomain::user, Style::identifierOrName()}));
    EXPECT_EQ(table[8], (LibraryLocation{user + "Preferences/ByHost", LeftoverKind::byHostPreferences,
                                         LibraryDomain::user, Style::identifierNamed()}));
    EXPECT_EQ(table[10].style, Style::groupNamed());
    // Agents from the machine's library still run in a user's gui domain, while daemons run in the
    // system domain. The job's domain therefore can't be taken from the row's LibraryDomain, which
    // is local for both.
    EXPECT_EQ(table[17], (LibraryLocation{local + "LaunchAgents", LeftoverKind::launchAgent, LibraryDomain::local,
                                          Style::launchd(LibraryLocation::LaunchDomainKind::gui)}));
    EXPECT_EQ(table[18], (LibraryLocation{local + "LaunchDaemons", LeftoverKind::launchDaemon, LibraryDomain::local,
                                          Style::launchd(LibraryLocation::LaunchDomainKind::system)}));
    // Both styles are launchd; they must differ by the domain kind they carry.
    EXPECT_NE(table[17].style, table[18].style);
    EXPECT_EQ(table[20].kind, LeftoverKind::kernelExtension);
    EXPECT_EQ(table[30], (LibraryLocation{local + "Receipts", LeftoverKind::receipt, LibraryDomain::local,
                                          Style::identifierOrName()}));
}

TEST(LibraryLocation, PerUserCacheAndTemporaryFoldersComeLast) {
    const auto table = LibraryLocation::all(roots({"/var/folders/x/C", "/var/folders/x/T"}));
    // The 31 fixed rows plus one for each folder passed in, in the order given, so indexes 0 to 30
    // keep their meaning.
    ASSERT_EQ(table.size(), 33u);
    EXPECT_EQ(table[31], (LibraryLocation{"/var/folders/x/C", LeftoverKind::temporaryFiles, LibraryDomain::user,
                                          Style::identifierNamed()}));
    EXPECT_EQ(table[32].url, "/var/folders/x/T");
    EXPECT_EQ(table[32].kind, LeftoverKind::temporaryFiles);
}

TEST(LaunchdPlist, ReadsLabelProgramAndAssociatedBundles) {
    TempDir temp;
    const auto write = [&](const char* name, const PropertyList& value) {
        const std::string path = (temp / name).string();
        EXPECT_FALSE(daziru::platform::writePropertyList(path, value).has_value());
        return path;
    };
    // Without a Program key the first entry of ProgramArguments is the program, and "--daemon" is
    // not kept. A single associated identifier given as a string becomes a list of one.
    const auto arguments = LaunchdPlist::read(write(
        "a.plist",
        PropertyDictionary{
            {"Label", "com.example.agent"},
            {"ProgramArguments", PropertyList::Array{"/Applications/Editor.app/Contents/MacOS/agent", "--daemon"}},
            {"AssociatedBundleIdentifiers", "com.example.editor"},
        }));
    ASSERT_TRUE(arguments);
    EXPECT_EQ(
        *arguments,
        (LaunchdPlist{"com.example.agent", "/Applications/Editor.app/Contents/MacOS/agent", {"com.example.editor"}}));

    // Program wins over ProgramArguments when both are present, and a missing label stays unset.
    const auto program = LaunchdPlist::read(
        write("b.plist", PropertyDictionary{
                             {"Program", "/usr/local/bin/tool"},
                             {"ProgramArguments", PropertyList::Array{"/other"}},
                             {"AssociatedBundleIdentifiers", PropertyList::Array{"com.a.b", "com.c.d"}},
                         }));
    ASSERT_TRUE(program);
    EXPECT_EQ(*program, (LaunchdPlist{std::nullopt, "/usr/local/bin/tool", {"com.a.b", "com.c.d"}}));

    // Values of the wrong type count as absent: the file is still read, and the result equals a
    // default LaunchdPlist.
    const auto empty = LaunchdPlist::read(write("c.plist", PropertyDictionary{
                                                               {"Label", 3},
                                                               {"ProgramArguments", PropertyList::Array{}},
                                                               {"AssociatedBundleIdentifiers", 7},
                                                           }));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, LaunchdPlist{});

    // One element that is not a string discards its whole array. "/bin/tool" is not taken as the
    // program although it comes first.
    const auto mixed =
        LaunchdPlist::read(write("d.plist", PropertyDictionary{
                                                {"ProgramArguments", PropertyList::Array{"/bin/tool", 1}},
                                                {"AssociatedBundleIdentifiers", PropertyList::Array{"com.a.b", 2}},
                                            }));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed, LaunchdPlist{});

    // A top level that is not a dictionary, text that can't be parsed and a missing file all give
    // no result, unlike the readable but empty case above.
    EXPECT_FALSE(LaunchdPlist::read(write("e.plist", PropertyList::Array{"x"})));
    EXPECT_FALSE(LaunchdPlist::read(temp.writeFile("f.plist", "not a property list").string()));
    EXPECT_FALSE(LaunchdPlist::read((temp / "missing.plist").string()));
}
