/*
 * Checks that an environment override hides the whole process environment while it lives, and that
 * text counts as seconds only when all of it is a reasonable number.
 */
#include "DaziruPlatform/Environment.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace daziru::platform;

TEST(Environment, OverrideReplacesTheProcessEnvironmentWhileItLives) {
    ::setenv("DAZIRU_ENV_TEST_REAL", "real", 1);
    {
        EnvironmentOverride env({{"DAZIRU_HOME", "/tmp/x"}, {"DAZIRU_EMPTY", ""}});
        EXPECT_EQ(envValue("DAZIRU_HOME"), "/tmp/x");
        EXPECT_FALSE(envValue("DAZIRU_ENV_TEST_REAL")) << "variables outside the table read as absent";
        // Present but empty differs from absent: envValue returns the empty text, and envNonEmpty
        // treats it as nothing.
        EXPECT_EQ(envValue("DAZIRU_EMPTY"), "");
        EXPECT_FALSE(envNonEmpty("DAZIRU_EMPTY"));
        env.set("DAZIRU_LATER", "1");
        EXPECT_EQ(envValue("DAZIRU_LATER"), "1");
        env.unset("DAZIRU_HOME");
        EXPECT_FALSE(envValue("DAZIRU_HOME"));
    }
    EXPECT_EQ(envValue("DAZIRU_ENV_TEST_REAL"), "real");
    ::unsetenv("DAZIRU_ENV_TEST_REAL");
}

TEST(Environment, SecondsParseOnlySaneDecimalValues) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Blanks at either end and zero are accepted, but a unit after the number is not. 1e300 and
    // 99999999999 are finite and still refused, so there is an upper bound as well as the check
    // for nan and inf.
    const Case cases[] = {
        {"0.7", 0.7},
        {"2", 2.0},
        {" 1.5 ", 1.5},
        {"0", 0.0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5s", std::nullopt},
        {"-1", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"1e300", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSeconds(c.text), c.expected) << c.text;
}
