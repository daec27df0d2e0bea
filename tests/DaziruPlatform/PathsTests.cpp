/*
 * Feeds small tables of strings to the path helpers and to the search matcher and compares the
 * results. The cases turn on spelling: repeated or trailing slashes, dots, the root and the empty
 * string. In the loops a failing case prints its input, so that the broken row can be told from
 * its neighbours.
 */
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/SearchText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace daziru::platform;

TEST(Paths, JoinTrimAndNormaliseLexically) {
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
    EXPECT_EQ(joinPath("/a/", "b/c"), "/a/b/c");
    EXPECT_EQ(joinPath("/a", ""), "/a");
    EXPECT_EQ(withoutTrailingSlashes("/a/b//"), "/a/b");
    EXPECT_EQ(withoutTrailingSlashes("///"), "/");
    // Empty pieces between slashes are dropped, but ".." is kept as a component; resolving it is
    // left to lexicallyNormal.
    EXPECT_EQ(pathComponents("/a//b/../c/"), (std::vector<std::string_view>{"a", "b", "..", "c"}));
    EXPECT_TRUE(pathComponents("///").empty());
    struct Case {
        const char* path;
        const char* normal;
    };
    // A ".." removes the component before it. With none left, it is dropped under the root, so
    // "/../a" gives "/a", but kept in a relative path: in "a/../../b" the first ".." cancels "a"
    // and the second stays, giving "../b".
    for (const Case& c : {Case{"/a//b/./c/../d/", "/a/b/d"}, Case{"/../a", "/a"}, Case{"/a/b/../../..", "/"},
                          Case{"a/../../b", "../b"}, Case{"/", "/"}, Case{"", "."}}) {
        EXPECT_EQ(lexicallyNormal(c.path), c.normal) << c.path;
    }
}

// The removal guards refuse an empty last component, so the root and "" must give an empty one; only the
// OrRoot form, for names to show, names the root.
TEST(Paths, LastComponentAndParentIgnoreTrailingSlashes) {
    struct Case {
        const char* path;
        const char* last;
        const char* lastOrRoot;
        const char* parent;
    };
    for (const Case& c :
         {Case{"/a/b", "b", "b", "/a"}, Case{"/a/b//", "b", "b", "/a"}, Case{"/a", "a", "a", "/"},
          Case{"/", "", "/", "/"}, Case{"///", "", "/", "/"}, Case{"", "", "", "."}, Case{"name", "name", "name", "."},
          Case{"a/b/", "b", "b", "a"}, Case{"/a/..", "..", "..", "/a"}}) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(lastPathComponentOrRoot(c.path), c.lastOrRoot) << c.path;
        EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
    }
}

TEST(Paths, TheOneExtensionRule) {
    struct Case {
        std::string_view path, extension, stem;
    };
    // The last dot of the last component decides, so the dot in "/x.d/plain" does not count. A dot
    // that starts the name opens no extension, and a final dot gives an empty one but is still cut
    // from the stem.
    for (const auto& [path, extension, stem] : std::vector<Case>{
             {"/Applications/Editor.APP/", "APP", "Editor"},
             {"/a/report.tar.gz", "gz", "report.tar"},
             {"/x/.hidden", "", ".hidden"},
             {"/x/.hidden.txt", "txt", ".hidden"},
             {"/x/name.", "", "name"},
             {"org.gnome.Builder", "Builder", "org.gnome"},
             {"/x.d/plain", "", "plain"},
             {"/", "", ""},
         }) {
        EXPECT_EQ(pathExtension(path), extension) << path;
        EXPECT_EQ(withoutExtension(path), stem) << path;
    }
}

TEST(Paths, InsideMeansEqualOrFollowedBySlash) {
    struct Case {
        const char* path;
        const char* root;
        bool sameOrInside;
        bool strictlyInside;
    };
    // "/home/user" begins with the text "/home/u" yet is not inside it, so a bare prefix
    // comparison would fail here.
    for (const Case& c :
         {Case{"/home/u", "/home/u", true, false}, Case{"/home/u/x", "/home/u", true, true},
          Case{"/home/u/x", "/home/u/", true, true}, Case{"/home/user", "/home/u", false, false},
          Case{"/home", "/home/u", false, false}, Case{"/x", "/", true, true}, Case{"/", "/", true, false}}) {
        EXPECT_EQ(isSameOrInside(c.path, c.root), c.sameOrInside) << c.path << " in " << c.root;
        EXPECT_EQ(isStrictlyInside(c.path, c.root), c.strictlyInside) << c.path << " in " << c.root;
    }
}

TEST(Paths, HomeRelativeDisplayUsesATildeOnlyInsideTheHome) {
    EXPECT_EQ(homeRelativeDisplay("/home/u/Library/Caches", "/home/u"), "~/Library/Caches");
    // The home without a slash after it is shown in full; the tilde needs at least that slash, as
    // the next check shows.
    EXPECT_EQ(homeRelativeDisplay("/home/u", "/home/u/"), "/home/u");
    EXPECT_EQ(homeRelativeDisplay("/home/u/", "/home/u"), "~/");
    EXPECT_EQ(homeRelativeDisplay("/home/user2/x", "/home/u"), "/home/user2/x");
    EXPECT_EQ(homeRelativeDisplay("/etc", "/"), "/etc");
}

TEST(SearchText, TrimsBlanksAndMatchesIgnoringCase) {
    struct Case {
        const char* query;
        const char* text;
        bool matches;
    };
    // Blanks here are spaces and tabs: the newline in "a\n" stays part of the query, so it does
    // not match "a". Case is ignored beyond ASCII too.
    for (const Case& c :
         {Case{"", "anything", true}, Case{" \t ", "anything", true}, Case{"  Cache\t", "my caches", true},
          Case{"über", "ÜBER alles", true}, Case{"ÜBER", "über", true}, Case{"x/deep/pathz", "~/x/deep/path", false},
          Case{"a\n", "a", false}, Case{"k", "\xe2\x84\xaa", true}}) {
        EXPECT_EQ(SearchText(c.query).matches(c.text), c.matches) << c.query << " in " << c.text;
    }
    EXPECT_EQ(SearchText(" Über ").needle(), "über");
}
