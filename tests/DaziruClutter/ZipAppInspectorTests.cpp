/*
 * Checks which application name and bundle identifier ZipAppInspector reports for zip archives
 * built in memory and written to a temporary folder. The table tests turn each row into a file,
 * pass its path to inspect through outcome(), and compare one text, so a success and an error kind
 * share one expected column. Archives with well-formed records come first, then ones with false
 * fields, cut bytes or a path that is no regular file, and last random damage, where getting an
 * answer back is what counts.
 */
#include "DaziruClutter/ZipAppInspector.h"
#include "DaziruPlatform/PropertyList.h"
#include "tests/DaziruClutter/ZipWriter.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <random>

using namespace daziru::clutter;
using daziru::platform::PropertyList;
using daziru::test::TempDir;
using daziru::test::zipArchive;
using daziru::test::ZipEntry;
using AppInfo = ZipAppInspector::AppInfo;
using ErrorKind = ZipAppInspector::ErrorKind;

namespace {

// CFBundleName is fixed at "Foo" whatever folder the list goes into. The UTF-8 case below relies
// on this: it expects the repaired folder name, not "Foo", which shows that the name comes from
// the entry's path.
std::string bundleInfoPlist(std::string_view identifier,
                            daziru::platform::PropertyListFormat format = daziru::platform::PropertyListFormat::xml) {
    PropertyList::Dictionary info{{"CFBundleIdentifier", identifier}, {"CFBundleName", "Foo"}};
    return daziru::platform::serializePropertyList(PropertyList(info), format).value();
}

// The outcome as one comparable text: "name|identifier" or the error's kind.
std::string outcome(const std::string& path) {
    auto found = ZipAppInspector::inspect(path);
    if (!found) return std::string(rawValue(found.error().kind));
    // The "-" keeps "application found, identifier unknown" apart from an error: "Foo|-" is a
    // success, while "noApplication" is a failure.
    return found->name + "|" + found->bundleIdentifier.value_or("-");
}

} // namespace

TEST(ZipAppInspector, FindsTheFirstApplicationAndItsIdentifier) {
    TempDir temp;
    const std::string big = std::string(300'000, 'x');
    // An empty comment puts the end record in the last 22 bytes; a longer one makes the inspector
    // look for it further forward.
    struct Case {
        const char* label;
        std::vector<ZipEntry> entries;
        std::string comment;
        std::string expected;
    };
    // The numbers after an entry's data are its method, its flags and the sizes the directory
    // claims. So 0 stores the list, 12 is a method other than stored or deflated, "0, 1" sets flag
    // bit 0, which marks encryption, and 1024 * 1024 + 1 claims one byte over the limit while the
    // real data stays small.
    const Case cases[] = {
        {"deflated XML list in a folder, after other entries",
         {{"dir/Foo.app/", ""},
          {"dir/Foo.app/Contents/MacOS/Foo", big},
          {"dir/Foo.app/Contents/Info.plist", bundleInfoPlist("com.example.Foo")}},
         "",
         "Foo|com.example.Foo"},
        {"stored binary list, archive comment after the end record",
         {{"Foo.app/Contents/Info.plist",
           bundleInfoPlist("com.example.bin", daziru::platform::PropertyListFormat::binary), 0}},
         std::string(1000, 'c') + "PK",
         "Foo|com.example.bin"},
        {"resource-fork copies never count",
         {{"__MACOSX/Bar.app/Contents/Info.plist", bundleInfoPlist("x")},
          {"Foo.app/Contents/Info.plist", bundleInfoPlist("y")}},
         "",
         "Foo|y"},
        {"only resource-fork copies",
         {{"__MACOSX/Foo.app/Contents/Info.plist", bundleInfoPlist("x")}},
         "",
         "noApplication"},
        {"no application at all", {{"readme.txt", "hello"}, {"lib/thing.dylib", big}}, "", "noApplication"},
        {"no Info.plist: the name alone", {{"Foo.app/Contents/MacOS/Foo", "bin"}}, "", "Foo|-"},
        {"a nested bundle's list is not the outer one's",
         {{"Foo.app/Contents/Library/LoginItems/Bar.app/Contents/Info.plist", bundleInfoPlist("bar")}},
         "",
         "Foo|-"},
        {"another method is passed over as if absent",
         {{"Foo.app/Contents/Info.plist", bundleInfoPlist("x"), 12}, {"Foo.app/Contents/MacOS/Foo", "bin"}},
         "",
         "Foo|-"},
        {"a list over 1 MiB is passed over",
         {{"Foo.app/Contents/Info.plist", bundleInfoPlist("x"), 8, 0, std::nullopt, 1024 * 1024 + 1}},
         "",
         "Foo|-"},
        {"an encrypted list is not read", {{"Foo.app/Contents/Info.plist", bundleInfoPlist("x"), 0, 1}}, "", "Foo|-"},
        {"a list that is no dictionary",
         {{"Foo.app/Contents/Info.plist",
           daziru::platform::serializePropertyList(PropertyList(PropertyList::Array{"a"})).value()}},
         "",
         "Foo|-"},
        {"a list that does not parse", {{"Foo.app/Contents/Info.plist", "<plist><dict><key>"}}, "", "Foo|-"},
        {"text that is not UTF-8 in a name is replaced",
         {{"F\xFFo.app/Contents/Info.plist", bundleInfoPlist("z")}},
         "",
         "F\xEF\xBF\xBDo|z"},
    };
    int index = 0;
    for (const Case& c : cases) {
        auto path = temp.writeFile("case" + std::to_string(index++) + ".zip", zipArchive(c.entries, c.comment));
        EXPECT_EQ(outcome(path.string()), c.expected) << c.label;
    }
    // These two look archives up by row number, so a row added or moved before them changes what
    // they test. Row 0 is the deflated list in a folder; row 3 holds just resource-fork copies,
    // where app() comes back empty without an error kind.
    auto found = ZipAppInspector::app((temp / "case0.zip").string());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (AppInfo{"Foo", "com.example.Foo"}));
    EXPECT_FALSE(ZipAppInspector::app((temp / "case3.zip").string()));
}

TEST(ZipAppInspector, RejectsBrokenAndHostileArchives) {
    TempDir temp;
    const std::vector<ZipEntry> sound = {{"Foo.app/Contents/MacOS/Foo", "binary"},
                                         {"Foo.app/Contents/Info.plist", bundleInfoPlist("com.example.foo")}};
    const std::string good = zipArchive(sound);
    // Offsets from here follow the end record's layout: the directory's size is at +12 and its
    // offset at +16, four bytes each.
    const std::size_t end = daziru::test::endRecordOffset(good);
    // Reading the low two of the offset's four bytes is enough while the archive stays under 64
    // KiB. The casts keep bytes of 0x80 and above from turning negative before they are combined.
    const std::size_t directoryStart =
        static_cast<unsigned char>(good[end + 16]) | (static_cast<unsigned char>(good[end + 17]) << 8);

    // Works on a copy, so each row carries a single fault and good stays intact for the next one.
    auto patched = [&](std::size_t at, std::uint64_t value) {
        std::string bytes = good;
        daziru::test::patchLE(bytes, at, value, 4);
        return bytes;
    };
    // A sound list followed by a megabyte of blanks deflates to about a kilobyte; declared as
    // the list's size alone it must not be inflated at all, not even cut to that size.
    ZipEntry bomb{"Foo.app/Contents/Info.plist", bundleInfoPlist("bomb") + std::string(1024 * 1024, ' ')};
    // The false size goes into the central directory; zipArchive still writes the true one in the
    // local header.
    bomb.uncompressedSize = static_cast<std::uint32_t>(bundleInfoPlist("bomb").size());
    ZipEntry lyingOffset{"Foo.app/Contents/Info.plist", bundleInfoPlist("x")};
    lyingOffset.localOffset = 0x7FFFFFFF;
    // Stored, so the claimed megabyte would have to be read straight from a file far shorter than
    // that.
    ZipEntry longData{"Foo.app/Contents/Info.plist", bundleInfoPlist("x"), 0};
    longData.compressedSize = 1024 * 1024;
    std::string longName = zipArchive(sound);
    daziru::test::patchLE(longName, directoryStart + 28, 0xFFFF, 2); // the first header's name length

    struct Case {
        const char* label;
        std::string bytes;
        std::string expected;
    };
    // Damage to the directory gives an error, while damage to one list's data still gives "Foo|-",
    // since the name needs no more than the directory. The directory is 151 bytes long, so an
    // offset of 0xFFFFFFF0 plus its size would wrap to 135 in 32 bits and look valid. Cutting 40
    // bytes off the front leaves the recorded offset 40 too high, which puts the directory's end
    // beyond the file.
    const Case cases[] = {
        {"empty file", "", "notZip"},
        {"shorter than an end record", "PK\x05\x06", "notZip"},
        {"no end record", std::string(5000, 'z'), "notZip"},
        {"truncated: the end record cut off", good.substr(0, good.size() - 10), "notZip"},
        {"zip64 marker in the offset", patched(end + 16, 0xFFFFFFFF), "zip64"},
        {"directory of 64 MiB", patched(end + 12, 64u * 1024 * 1024), "directoryTooLarge"},
        {"directory past the end", patched(end + 16, end), "corrupt"},
        {"huge directory offset", patched(end + 16, 0xFFFFFFF0), "corrupt"},
        {"directory offset pointing at data", patched(end + 16, 0), "noApplication"},
        {"name length past the directory", longName, "corrupt"},
        {"inflates past its declared size", zipArchive({bomb}), "Foo|-"},
        {"local header offset outside the file", zipArchive({lyingOffset}), "Foo|-"},
        {"data running past the end", zipArchive({longData}), "Foo|-"},
        {"front of the file cut away", good.substr(40), "corrupt"},
    };
    int index = 0;
    for (const Case& c : cases) {
        auto path = temp.writeFile("bad" + std::to_string(index++) + ".zip", c.bytes);
        EXPECT_EQ(outcome(path.string()), c.expected) << c.label;
    }

    EXPECT_EQ(outcome((temp / "missing.zip").string()), "unreadable");
    EXPECT_EQ(outcome(temp.makeDir("folder.zip").string()), "unreadable");
    // A pipe under an archive's name must neither block nor be read.
    ASSERT_EQ(::mkfifo((temp / "pipe.zip").c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain
    // blocking open would hang the test.
    EXPECT_EQ(outcome((temp / "pipe.zip").string()), "unreadable");
}

// Every truncation and a few thousand random byte changes of a sound archive: each ends in a
// result or an error, never in a crash or a read outside the buffers (the sanitizer build checks).
TEST(ZipAppInspector, SurvivesMangledArchives) {
    TempDir temp;
    // The same list name appears twice, once deflated and once stored, so damage can land in
    // either form.
    const std::string good = zipArchive({{"A.app/Contents/MacOS/A", "bin"},
                                         {"A.app/Contents/Info.plist", bundleInfoPlist("com.example.a")},
                                         {"A.app/Contents/Info.plist", bundleInfoPlist("second"), 0}});
    const std::string path = (temp / "m.zip").string();
    // Lengths run 0, 7, 14 and so on below the full size, beginning with an empty file. The result
    // is dropped because any answer will do.
    for (std::size_t length = 0; length < good.size(); length += 7) {
        temp.writeFile("m.zip", good.substr(0, length));
        (void)ZipAppInspector::inspect(path);
    }
    // A fixed seed repeats the same damage on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int stillFound = 0;
    for (int round = 0; round < 800; ++round) {
        std::string bytes = good;
        // Positions may coincide and a byte may be replaced by its own value, so a round alters at
        // most three bytes.
        for (int change = 0; change < 3; ++change) bytes[position(random)] = static_cast<char>(byte(random));
        temp.writeFile("m.zip", bytes);
        if (ZipAppInspector::app(path)) ++stillFound;
    }
    // Guards the test itself: if no damaged archive gave an application, the rounds might all be
    // ending at the first check.
    EXPECT_GT(stillFound, 0) << "most changes leave the directory readable";
}
