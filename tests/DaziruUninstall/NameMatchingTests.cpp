/*
 * Pins the string rules that tie a file or folder name to an application: folding a name for
 * comparison, recognising bundle and host identifiers, and cutting a name down to its stem, vendor
 * or group. The functions are static and take only their arguments, so each case stands alone.
 * Most are tables of inputs with expected results, and a failing row prints its input.
 */
#include "DaziruUninstall/NameMatching.h"

#include <gtest/gtest.h>

using daziru::uninstall::NameMatching;

TEST(NameMatching, Normalized) {
    // The UTF-8 literals are split where a letter from a to f follows an escape: \xC3\x89 directly
    // before the d of diteur would be read as one longer hex escape. The folding itself drops
    // spaces, punctuation and the stray byte FF, and keeps digits, so My_App (2)! becomes myapp2.
    const std::pair<const char*, const char*> cases[] = {
        {"Visual Studio Code", "visualstudiocode"},
        {"visual-studio.code", "visualstudiocode"},
        {"My_App (2)!", "myapp2"},
        {"\xC3\x89"
         "diteur Pro",
         "\xC3\xA9"
         "diteurpro"}, // É lowercased, kept as a letter
        {"\xE6\x97\xA5\xE6\x9C\xAC App", "\xE6\x97\xA5\xE6\x9C\xAC"
                                         "app"},      // CJK letters kept
        {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"}, // combining acute accent is a mark, kept
        {"bad\xFFname", "badname"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(NameMatching::normalized(input), expected) << input;
}

TEST(NameMatching, LooksLikeBundleIdentifier) {
    // Three pieces at least, none empty, and a first piece of two to six lowercase letters: abcdef
    // passes, while c, company, ab7 and Com fail.
    const std::pair<const char*, bool> cases[] = {
        {"com.example.app", true},   {"io.example-2.app_x", true},   {"com.example", false},
        {"com..app", false},         {"Com.example.app", false},     {"c.example.app", false},
        {"ab7.app.x", false},        {"company.example.app", false}, {"com.exa mple.app", false},
        {"com.example.app.", false}, {"abcdef.b.c", true},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(NameMatching::looksLikeBundleIdentifier(input), expected) << input;
}

TEST(NameMatching, IsHostIdentifier) {
    // Two shapes pass: twelve hex digits without a dash, or 36 characters with four dashes.
    const std::pair<const char*, bool> cases[] = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"001b639a4c2f", true},
        {"001b639a-c2f", false},                         // 12 characters with a dash
        {"6F9619FF-8B86-D011B42D-00C04FC964FFF", false}, // 36 characters, 3 dashes
        {"001b639a4c2g", false},                         // a letter after f
        {"001b639a4c2", false},
        {"", false},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(NameMatching::isHostIdentifier(input), expected) << input;
}

TEST(NameMatching, Stem) {
    struct Case {
        const char* name;
        bool stripBundle;
        const char* expected;
    };
    // The extension goes first, then a host identifier that ends what is left:
    // com.example.app.001b639a4c2f.plist loses .plist and then the twelve digits. A .bundle ending
    // goes only when stripBundle asks for it.
    const Case cases[] = {
        {"com.example.app.plist", false, "com.example.app"},
        {"com.example.app.001b639a4c2f.plist", false, "com.example.app"},
        {"com.example.app.6F9619FF-8B86-D011-B42D-00C04FC964FF.plist", false, "com.example.app"},
        {"Tool.bundle", false, "Tool.bundle"},
        {"Tool.bundle", true, "Tool"},
        {"com.example.app.plist.lock", false, "com.example.app.plist"}, // one extension only
        {"com.example.app.savedState", false, "com.example.app"},       // extension case folded
        {"com.example.app", false, "com.example.app"},
        {"Editor", false, "Editor"},
    };
    for (const auto& c : cases) EXPECT_EQ(NameMatching::stem(c.name, c.stripBundle), c.expected) << c.name;
}

TEST(NameMatching, VendorParts) {
    EXPECT_EQ(NameMatching::vendorPrefix("com.example.editor.agent"), "com.example");
    EXPECT_EQ(NameMatching::vendorPrefix("COM.Example.App"), "com.example");
    // Two pieces give no vendor; com..example.app still has three once the empty one is gone.
    EXPECT_EQ(NameMatching::vendorPrefix("com.example"), std::nullopt);
    EXPECT_EQ(NameMatching::vendorPrefix("com..example.app"), "com.example"); // empty pieces dropped
    EXPECT_EQ(NameMatching::vendorToken("com.example.editor"), "example");
    EXPECT_EQ(NameMatching::vendorToken("com.example"), std::nullopt);
}

TEST(NameMatching, SplitGroupName) {
    using Group = NameMatching::GroupName;
    // A team is ten uppercase letters or digits before a dot, taken off before a group or
    // systemgroup prefix. ABCDE1234 has nine and ABCDe12345 a lowercase letter, so both names stay
    // whole, the second with its inner group piece.
    const std::pair<const char*, Group> cases[] = {
        {"ABCDE12345.com.example.shared", {"ABCDE12345", "com.example.shared"}},
        {"group.com.example.shared", {std::nullopt, "com.example.shared"}},
        {"ABCDE12345.group.com.example.shared", {"ABCDE12345", "com.example.shared"}},
        {"systemgroup.com.example.shared", {std::nullopt, "com.example.shared"}},
        {"Group.com.example", {std::nullopt, "com.example"}},
        {"ABCDe12345.group.com.example", {std::nullopt, "ABCDe12345.group.com.example"}},
        {"ABCDE1234.com.example", {std::nullopt, "ABCDE1234.com.example"}},
        {"ABCDE12345", {std::nullopt, "ABCDE12345"}},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(NameMatching::splitGroupName(input), expected) << input;
}

TEST(NameMatching, WordSets) {
    // The sizes make a word added to or lost from a list show up here.
    EXPECT_EQ(NameMatching::genericNames().size(), 56u);
    EXPECT_EQ(NameMatching::fileExtensions().size(), 9u);
    EXPECT_EQ(NameMatching::bundleExtensions().size(), 14u);
    EXPECT_TRUE(NameMatching::genericNames().contains("sparkle"));
}
