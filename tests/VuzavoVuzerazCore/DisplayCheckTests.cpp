/*
 * Runs a table of environments and command lines through the platform choice and checks when the
 * missing-display message comes back, and that it is a single line naming the offscreen platform
 * as the way out.
 */
#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Frame/DisplayCheck.h"

#include <gtest/gtest.h>

using namespace vuzavo;

TEST(DisplayCheck, OnlyADisplayServerPlatformWithoutADisplayIsRefused) {
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        bool refused;
    };
    const Case cases[] = {
        {{}, {}, true},                                         // Qt's default, nothing to talk to
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true}, // empty counts as unset
        {{{"DISPLAY", ":0"}}, {}, false},                       // X11
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},        // Wayland
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},        // no server needed
        {{{"QT_QPA_PLATFORM", "xcb"}}, {}, true},               // X11 asked for, none there
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, true},       // a list of server platforms
        {{}, {"-platform", "offscreen"}, false},                // the argument wins
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, true},
    };
    for (const Case& c : cases) {
        // The override is made before the platform is chosen and is scoped to one pass of the
        // loop.
        daziru::platform::EnvironmentOverride env(c.env);
        std::vector<std::string> words{"VuzavoVuzeraz"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        // argv points into the strings of words, so it is filled once words has its final size; a
        // later insert could move the strings and leave the pointers dangling. The program name
        // comes first, so "-platform xcb" makes argc 3.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        const auto line = missingDisplay(chosenPlatform(int(argv.size()), argv.data()));
        EXPECT_EQ(line.has_value(), c.refused) << testing::PrintToString(c.env) << testing::PrintToString(c.args);
        if (line) {
            EXPECT_NE(line->find("no display"), std::string::npos);
            EXPECT_NE(line->find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
            EXPECT_EQ(line->find('\n'), std::string::npos); // one line
        }
    }
}
