#include "DaziruPlatform/UserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace daziru::platform;

TEST(MemoryDefaults, TypedReadsTreatAWrongTypeAsAbsent) {
    MemoryDefaults defaults;
    defaults.setBool("railCollapsed", true);
    defaults.setString("name", "x");
    defaults.setValue("mixed", nlohmann::json{{"a", true}, {"b", 1}});
    defaults.setBoolDictionary("selectionItems.caches", {{"Library/Caches/a", false}});

    EXPECT_EQ(defaults.boolValue("railCollapsed"), true);
    EXPECT_FALSE(defaults.stringValue("railCollapsed"));
    EXPECT_FALSE(defaults.boolValue("name"));
    EXPECT_FALSE(defaults.boolValue("missing"));
    EXPECT_FALSE(defaults.boolDictionary("mixed")) << "a dictionary with a non-Bool entry is not a Bool dictionary";
    EXPECT_EQ(defaults.boolDictionary("selectionItems.caches"),
              (std::map<std::string, bool>{{"Library/Caches/a", false}}));

    defaults.remove("railCollapsed");
    EXPECT_FALSE(defaults.value("railCollapsed"));
}
