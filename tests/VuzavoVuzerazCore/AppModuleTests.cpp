/*
 * Pins the module table: its order, identifiers, title keys, digits and symbols, and the lookups
 * that lead back from an identifier or a digit to the module.
 */
#include "VuzavoVuzeraz/Shell/AppModule.h"

#include <gtest/gtest.h>
#include <string>

using namespace vuzavo;

TEST(AppModule, LooksUpModulesByIdentifierAndDigitInRailOrder) {
    const std::vector<std::string> order = {"fullCare",    "cleanup",    "clutter",  "diskLens", "applications",
                                            "performance", "protection", "contacts", "drives"};
    ASSERT_EQ(appModules.size(), order.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        AppModule module = appModules[index].module;
        // The enumerator's value doubles as the table index, so moving a module in one place but
        // not the other fails here.
        EXPECT_EQ(static_cast<std::size_t>(module), index);
        EXPECT_EQ(rawValue(module), order[index]);
        EXPECT_EQ(titleKey(module), "module." + order[index]);
        EXPECT_EQ(shortcut(module), static_cast<char>('0' + index));
        EXPECT_EQ(appModuleFromRawValue(order[index]), module);
        EXPECT_EQ(appModuleFromShortcut(static_cast<char>('0' + index)), module);
        EXPECT_FALSE(railSymbol(module).empty());
    }
    // Identifiers match exactly: a capital, a trailing space or the title key's prefix finds
    // nothing.
    for (const char* unknown : {"Drives", "drives ", "", "module.drives", "full care"}) {
        EXPECT_EQ(appModuleFromRawValue(unknown), std::nullopt) << unknown;
    }
    // Nine modules use the digits 0 to 8, so 9 is the first one without a module.
    EXPECT_EQ(appModuleFromShortcut('9'), std::nullopt);
    EXPECT_EQ(railSymbol(AppModule::drives), "externaldrive.fill");
}
