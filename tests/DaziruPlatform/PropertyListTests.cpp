#include "DaziruPlatform/PropertyList.h"

#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

using namespace daziru::platform;

namespace {

constexpr const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>iPhone 15 &amp; Co</string>
  <key>CreationDate</key><date>2024-05-01T10:00:00Z</date>
  <key>count</key><integer>42</integer>
  <key>on</key><true/>
</dict>
</plist>
)";

} // namespace

TEST(PropertyList, ReadsXmlAndBinaryDictionaries) {
    auto parsed = PropertyList::parse(xml);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isDictionary());
    EXPECT_EQ(parsed->string("name"), "iPhone 15 & Co");
    EXPECT_EQ(parsed->date("CreationDate"), std::chrono::system_clock::from_time_t(1714557600));
    EXPECT_EQ(parsed->integer("count"), 42);
    EXPECT_EQ(parsed->boolean("on"), true);
    EXPECT_FALSE(parsed->string("count")) << "a value of another type reads as absent";
    EXPECT_FALSE(parsed->string("missing"));

    // The same dictionary in binary form, written by the library itself.
    plist_t root = nullptr;
    plist_from_xml(xml, static_cast<uint32_t>(std::char_traits<char>::length(xml)), &root);
    ASSERT_NE(root, nullptr);
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    daziru::test::TempDir dir;
    auto file = dir.writeFile("Info.plist", std::string_view(binary, length));
    std::free(binary);
    auto read = PropertyList::readFile(file.string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->string("name"), "iPhone 15 & Co");
    EXPECT_EQ(read->date("CreationDate"), parsed->date("CreationDate"));
}

TEST(PropertyList, RejectsWhatIsNoPropertyList) {
    for (const char* bad : {"", "not a plist", "<plist><dict><key>a</key>", "bplist00\x01\x02"}) {
        EXPECT_FALSE(PropertyList::parse(bad)) << bad;
    }
    daziru::test::TempDir dir;
    EXPECT_FALSE(PropertyList::readFile((dir / "missing.plist").string()));
    EXPECT_FALSE(PropertyList::readFile(dir.str())) << "a folder";
    auto array = PropertyList::parse("<plist><array><string>x</string></array></plist>");
    ASSERT_TRUE(array);
    EXPECT_FALSE(array->isDictionary());
    EXPECT_FALSE(array->string("x"));
}
