/*
 * Checks that property lists come through XML and binary form unchanged, and that input which is
 * broken, nested too deeply or grows too large when expanded comes back as an error of a stated
 * kind. The round trips start from sampleTree, while array and binaryList put together binary
 * bytes by hand, so that a test can make references that dangle, loop or are shared. Later tests
 * go through the disk, where links, pipes, folders and size limits matter, and the last one
 * exercises the dictionary's key lookup at a size where its cost shows.
 */
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/PropertyList.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace daziru::platform;
using daziru::test::TempDir;
using namespace std::chrono_literals;

namespace {

// The tree mixes the value kinds with their awkward cases: text that XML must escape, the largest
// signed integer, a date before 2001, data with zero bytes at both ends, an empty array and an
// empty string. Label must stay the first key and Nested the last, because the round-trip test
// checks the order by those two.
PropertyList sampleTree() {
    PropertyList::Date date(std::chrono::seconds(1714557600)); // 2024-05-01T10:00:00Z
    PropertyList::Date before2001(std::chrono::seconds(86400));
    return PropertyDictionary{
        {"Label", "com.example.agent"},
        {"ProgramArguments", PropertyList::Array{"/usr/bin/tool", "--flag", "caf\xC3\xA9 & <more>"}},
        {"RunAtLoad", true},
        {"Disabled", false},
        {"StartInterval", std::int64_t{3600}},
        {"Negative", std::int64_t{-42}},
        {"Largest", std::numeric_limits<std::int64_t>::max()},
        {"Ratio", 0.25},
        {"Created", date},
        {"Old", before2001},
        {"Blob", PropertyList::Data{0, 1, 2, 255, 0}},
        {"Empty", PropertyList::Array{}},
        {"Nested", PropertyDictionary{{"z", PropertyList::Array{PropertyDictionary{{"deep", 1}}}}, {"a", ""}}},
    };
}

// A binary list built by hand: each object is its encoded bytes; references are one byte.
std::string binaryList(const std::vector<std::string>& objects, unsigned top = 0) {
    // The layout is an 8-byte header, the objects, a table of their offsets and a 32-byte trailer.
    // With an array of three references, A3 01 01 01, and the single byte 08, the objects start at
    // 8 and 12 and the table at 13. The objects are not checked, so that broken ones can be built
    // too.
    std::string bytes = "bplist00";
    std::vector<std::size_t> offsets;
    for (auto& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    std::size_t table = bytes.size();
    // Offsets are two bytes, high byte first, so header and objects together must stay below 65536
    // bytes.
    for (auto offset : offsets) {
        bytes.push_back(static_cast<char>(offset >> 8));
        bytes.push_back(static_cast<char>(offset & 0xFF));
    }
    // Counts and positions in the trailer are big-endian numbers of eight bytes whose upper bytes
    // stay zero here. The object count and the top index get one byte each, which limits a list to
    // 255 objects; the table position gets two.
    std::string trailer(32, '\0');
    trailer[6] = 2; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[30] = static_cast<char>(table >> 8);
    trailer[31] = static_cast<char>(table & 0xFF);
    return bytes + trailer;
}

// The low half of the marker byte holds the number of references, so {1, 1} becomes A2 01 01. Keep
// it to 14 references: the value 15 there means that a separate length follows.
std::string array(std::initializer_list<int> references) {
    std::string bytes(1, static_cast<char>(0xA0 | references.size()));
    for (int reference : references) bytes.push_back(static_cast<char>(reference));
    return bytes;
}

} // namespace

TEST(PropertyList, NestedTreesSurviveBothForms) {
    PropertyList tree = sampleTree();
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        auto bytes = serializePropertyList(tree, format);
        ASSERT_TRUE(bytes) << bytes.error().message;
        auto parsed = parsePropertyList(*bytes);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(*parsed, tree) << *bytes;
        std::vector<std::string> keys;
        // The order of the keys is looked at by itself, through iteration, so this check does not
        // depend on whether comparing two trees takes order into account.
        for (auto& [key, value] : *parsed->dictionary()) keys.push_back(key);
        EXPECT_EQ(keys.front(), "Label");
        EXPECT_EQ(keys.back(), "Nested") << "keys keep their order";
    }
    // Without a format the serializer writes XML, which the searches below rely on. They pin down
    // the text itself, such as the tab before a value and the escaped ampersand, which a round
    // trip alone would not show.
    auto xml = serializePropertyList(tree);
    EXPECT_NE(xml->find("<key>Label</key>\n\t<string>com.example.agent</string>"), std::string::npos) << *xml;
    EXPECT_NE(xml->find("<integer>-42</integer>"), std::string::npos);
    EXPECT_NE(xml->find("&amp; &lt;more&gt;"), std::string::npos);
}

TEST(PropertyList, ReadsWhatOtherProgramsWrite) {
    auto parsed = parsePropertyList(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- written by hand -->
<dict>
  <key>CFBundleIdentifier</key><string>com.example.App</string>
  <key>Version</key><integer>18446744073709551615</integer>
  <key>Items</key><array><real>1.5</real><date>2001-01-01T00:00:00Z</date><data>AAEC</data></array>
  <key>Off</key><false/>
</dict>
</plist>)");
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->stringAt("CFBundleIdentifier"), "com.example.App");
    EXPECT_FALSE(parsed->stringAt("Off")) << "a value of another type is no string";
    EXPECT_FALSE(parsed->find("Missing"));
    EXPECT_EQ(parsed->find("Version")->real(), 18446744073709551615.0) << "beyond signed 64 bits: a real, not -1";
    EXPECT_FALSE(parsed->find("Version")->integer());
    auto* items = parsed->find("Items")->array();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    // 978307200 is 2001-01-01T00:00:00Z in seconds since 1970, so the text is read as UTC and not
    // as local time. In the next line the base64 text AAEC stands for the bytes 0, 1 and 2.
    EXPECT_EQ((*items)[1].date(), PropertyList::Date(978307200s));
    EXPECT_EQ(*(*items)[2].data(), (PropertyList::Data{0, 1, 2}));
    EXPECT_EQ(parsed->find("Off")->boolean(), false);

    // A keyed-archive UID reads as its XML form.
    auto uid = parsePropertyList(binaryList({std::string("\x80\x07", 2)}));
    ASSERT_TRUE(uid) << uid.error().message;
    EXPECT_EQ(*uid, PropertyList(PropertyDictionary{{"CF$UID", 7}}));
}

TEST(PropertyList, BrokenInputIsRejectedWithAReason) {
    // Cases with a NUL inside pass their length to std::string, since a plain literal would end at
    // the NUL. The bytes D1 01 02 are a dictionary of one entry whose key is object 1 and whose
    // value is object 2. The literal after \x53 is split because the letter a would otherwise be
    // read as another hex digit of the escape.
    const std::string cases[] = {
        "",
        "garbage",
        "<plist><dict><key>a</key><string>x</string></dict",
        "<plist><array><integer>1</integer></plist>",
        "bplist00",
        "bplist00" + std::string(40, '\xFF'),
        binaryList({array({5})}), // refers to an object that does not exist
        binaryList({array({0})}), // contains itself
        binaryList({array({1}), array({0})}),
        // NUL characters in keys, which libplist would abort the process on.
        binaryList({std::string("\xD1\x01\x02", 3),
                    std::string("\x53"
                                "a\0b",
                                4),
                    "\x09"}),
        binaryList({std::string("\xD1\x01\x02", 3), "\x09", "\x09"}), // a key that is no string
        "<plist><dict><key>a&#0;b</key><true/></dict></plist>",
        std::string("<plist><dict><key>a\0b</key><true/></dict></plist>", 49),
    };
    for (auto& bytes : cases) {
        auto parsed = parsePropertyList(bytes);
        ASSERT_FALSE(parsed) << bytes;
        EXPECT_EQ(parsed.error().kind, PropertyListErrorKind::malformed) << bytes;
        EXPECT_FALSE(parsed.error().message.empty());
    }
}

TEST(PropertyList, TruncatedOrDamagedBytesNeverCrash) {
    auto binary = serializePropertyList(sampleTree(), PropertyListFormat::binary);
    auto xml = serializePropertyList(sampleTree(), PropertyListFormat::xml);
    ASSERT_TRUE(binary && xml);
    for (auto* bytes : {&*binary, &*xml}) {
        // The loop ends before the prefix that lacks only the last byte, since a text ending in a
        // newline is still complete without it. All shorter prefixes, the empty one included, must
        // be refused.
        for (std::size_t length = 0; length < bytes->size() - 1; ++length) {
            EXPECT_FALSE(parsePropertyList(std::string_view(*bytes).substr(0, length))) << length;
        }
    }
    // A fixed seed damages the same bytes in every run, so a crash can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = round % 2 ? *binary : *xml;
        for (int flips = 0; flips < 3; ++flips) {
            // The first eight bytes are left alone, which keeps the binary header intact and lets
            // the damage reach the code behind it. A changed list may still be valid, so the
            // result is not checked; the test only asks that the parser returns.
            damaged[8 + random() % (damaged.size() - 8)] = static_cast<char>(random());
        }
        (void)parsePropertyList(damaged);
    }
}

TEST(PropertyList, NestingAndExpansionAreBounded) {
    // Input this deep would exhaust the stack of a parser that calls itself for each level without
    // a limit, so the refusal has to come before the nesting is followed down.
    std::string deep = "<plist>";
    for (int i = 0; i < 20000; ++i) deep += "<array>";
    for (int i = 0; i < 20000; ++i) deep += "</array>";
    deep += "</plist>";
    auto parsed = parsePropertyList(deep);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, PropertyListErrorKind::tooComplex);

    // A chain of arrays whose every member refers twice to the next: 2^40 values as a tree.
    std::vector<std::string> objects;
    // Array i names object i + 1 twice, and object 40 is the single true. These 41 objects take
    // 121 bytes, yet each level doubles the values: 2, 4, 8 and so on up to 2^40. A limit on the
    // input's size or its depth alone would not catch this.
    for (int i = 0; i < 40; ++i) objects.push_back(array({i + 1, i + 1}));
    objects.push_back("\x09"); // true
    auto expanded = parsePropertyList(binaryList(objects));
    ASSERT_FALSE(expanded);
    EXPECT_EQ(expanded.error().kind, PropertyListErrorKind::tooComplex);

    // Shared values that stay small are fine.
    auto shared = parsePropertyList(binaryList({array({1, 1, 1}), "\x08"}));
    ASSERT_TRUE(shared) << shared.error().message;
    EXPECT_EQ(*shared, PropertyList(PropertyList::Array{false, false, false}));

    // Each round moves the tree into a new array and puts that array in its place, which gives
    // 1001 nested arrays without copying the inner ones. The writer has a depth limit as well, and
    // reports it as notRepresentable where the parser says tooComplex.
    PropertyList tooDeep = PropertyList::Array{};
    for (int i = 0; i < 1000; ++i) {
        PropertyList::Array outer;
        outer.push_back(std::move(tooDeep));
        tooDeep = std::move(outer);
    }
    EXPECT_EQ(serializePropertyList(tooDeep).error().kind, PropertyListErrorKind::notRepresentable);
}

TEST(PropertyList, FilesAreWrittenWholeAndReadBack) {
    TempDir tmp;
    auto path = (tmp / "com.example.agent.plist").string();
    // The write returns an error or nothing, so a false result here means success; the refused
    // write below yields a value instead.
    EXPECT_FALSE(writePropertyList(path, sampleTree()));
    auto read = readPropertyList(path);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, sampleTree());

    auto missing = readPropertyList((tmp / "missing.plist").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, PropertyListErrorKind::io);
    EXPECT_NE(missing.error().message.find("No such file"), std::string::npos) << missing.error().message;

    // 73,000 days after 1970 falls in the year 2169, a date the writer refuses. The path already
    // holds the sample tree, so the last check shows that the refusal comes before the old
    // contents are lost.
    auto farFuture = PropertyList(PropertyList::Date(std::chrono::hours(24 * 365 * 200)));
    auto refused = writePropertyList(path, farFuture);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, PropertyListErrorKind::notRepresentable);
    EXPECT_EQ(*readPropertyList(path), sampleTree()) << "a refused write leaves the file as it was";
}

TEST(PropertyList, OnlyRegularFilesOfBoundedSizeAreRead) {
    TempDir tmp;
    auto good = tmp.writeFile("good.plist", "<plist><dict><key>a</key><string>b</string></dict></plist>");
    // An ordinary open of a pipe for reading waits until somebody opens it for writing. A reader
    // that did so would hang the test here instead of failing it.
    ASSERT_EQ(::mkfifo((tmp / "device.plist").c_str(), 0600), 0); // nobody ever writes it
    std::filesystem::create_symlink(good, tmp / "link.plist");
    std::filesystem::create_directory(tmp / "folder.plist");
    ASSERT_TRUE(readPropertyList(good.string()));
    for (const char* name : {"device.plist", "link.plist", "folder.plist", "missing.plist"}) {
        auto read = readPropertyList((tmp / name).string());
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error().kind, PropertyListErrorKind::io) << name;
    }
    // The file is longer than the ten bytes allowed, so it is refused as a whole and not cut to
    // the limit.
    EXPECT_EQ(readOutsideFile(good.string(), 10).error(), EFBIG);
    EXPECT_EQ(readOutsideFile((tmp / "device.plist").string()).error(), EINVAL);
    EXPECT_EQ(readOutsideFile((tmp / "link.plist").string()).error(), ELOOP);
    // Asked to follow it, the link is read as its target, and the status is the target's.
    struct stat opened {};
    struct stat target {};
    ASSERT_EQ(::stat(good.c_str(), &target), 0);
    // The two fallbacks differ on purpose: if both reads failed, equal ones would make the
    // comparison succeed.
    EXPECT_EQ(readOutsideFile((tmp / "link.plist").string(), opened, kMaximumOutsideFileSize, true).value_or(""),
              readOutsideFile(good.string()).value_or("-"));
    EXPECT_EQ(opened.st_ino, target.st_ino);
    EXPECT_EQ(opened.st_size, target.st_size);
}

TEST(PropertyList, LargeDictionariesKeepOrderAndOneValuePerKey) {
    PropertyDictionary dictionary;
    constexpr int count = 20'000; // searched linearly, these inserts took seconds
    for (int i = 0; i < count; ++i) dictionary.set("key" + std::to_string(i), i);
    // Setting a key that exists replaces its value and adds no entry, which is why the size is
    // still 20,000 below.
    dictionary.set("key5", "replaced");
    ASSERT_EQ(dictionary.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(*dictionary.find("key5")->string(), "replaced");
    EXPECT_EQ(dictionary.find("key19999")->integer(), 19999);
    EXPECT_TRUE(dictionary.erase("key0"));
    EXPECT_FALSE(dictionary.find("key0"));
    EXPECT_EQ(dictionary.find("key1")->integer(), 1) << "positions after an erased key still resolve";
    EXPECT_EQ(dictionary.begin()->first, "key1");
    PropertyDictionary copy = dictionary;
    copy.set("key2", false);
    EXPECT_EQ(dictionary.find("key2")->integer(), 2) << "a copy has its own index";
    EXPECT_EQ(copy.find("key2")->boolean(), false);
    EXPECT_FALSE(copy == dictionary);

    // A zip-sized Info.plist of 44,000 keys parses in one pass.
    std::string xml = "<plist><dict>";
    for (int i = 0; i < 44'000; ++i) xml += "<key>k" + std::to_string(i) + "</key><true/>";
    xml += "</dict></plist>";
    auto parsed = parsePropertyList(xml);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->dictionary()->size(), 44'000u);
}
