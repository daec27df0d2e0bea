/*
 * Checks how file names, type traits and paths are sorted: kinds of file by extension, bundles by
 * suffix, system folders by a Linux or macOS table, and path clean-up by text alone. The tests
 * pass literal values and create no files, so the paths in them need not exist. They share no
 * state and can run in any order. The case tables are walked with EXPECT checks that print the
 * input, so one wrong row does not hide the others.
 */
#include "DaziruClutter/FileKind.h"
#include "DaziruClutter/PackageDetector.h"
#include "DaziruClutter/SystemPaths.h"

#include <gtest/gtest.h>
#include <string>

using namespace daziru::clutter;

TEST(FileKind, NamesRoundTripAndDeclaredOrderSorts) {
    // Only kinds listed in kAllFileKinds are covered, so a new kind has to be added there to be
    // checked.
    for (FileKind kind : kAllFileKinds) EXPECT_EQ(fileKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(FileKind::diskImage), "diskImage");
    // Raw names are matched with their exact case, and unknown or empty text gives no kind instead
    // of a default.
    EXPECT_FALSE(fileKindFromRawValue("Video").has_value());
    EXPECT_FALSE(fileKindFromRawValue("").has_value());
    // Comparison follows the order in which the kinds are declared, so moving an enumerator
    // changes how they sort.
    EXPECT_LT(FileKind::video, FileKind::audio);
    EXPECT_LT(FileKind::application, FileKind::other);
}

TEST(FileKind, ClassifiesFileNamesByExtension) {
    struct Case {
        const char* name;
        FileKind kind;
    };
    // The first rows have no usable extension: no dot, only a leading dot, or nothing after the
    // dot. Case is ignored, and a dot in a folder's name, as in "dir.with.dots/file", does not
    // count.
    const Case cases[] = {
        {"README", FileKind::other},
        {".bashrc", FileKind::other},
        {"trailing.", FileKind::other},
        {"clip.MP4", FileKind::video},
        {"/home/ann/Music/song.flac", FileKind::audio},
        {"photo.JPeG", FileKind::image},
        {"backup.tar.gz", FileKind::archive},
        {"ubuntu.iso", FileKind::diskImage},
        {"tool.deb", FileKind::installer},
        {"Setup.pkg", FileKind::installer},
        {"report.pdf", FileKind::document},
        {"notes.md", FileKind::document},
        {"Editor.AppImage", FileKind::application},
        {"data.unknownext", FileKind::other},
        // A bundle type is not data, so a plain file with that extension is nothing known.
        {"Fake.app", FileKind::other},
        {"dir.with.dots/file", FileKind::other},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyFileName(c.name), c.kind) << c.name;
}

TEST(FileKind, EarlierRuleWinsForTypesWithSeveralParents) {
    EXPECT_EQ(classifyType(std::nullopt), FileKind::other);
    // With the second member true, even an image trait gives other. The helper below sets it to
    // false so that the traits alone decide.
    EXPECT_EQ(classifyType(UniformType{static_cast<std::uint32_t>(TypeTrait::image), true}), FileKind::other);
    auto traits = [](std::initializer_list<TypeTrait> list) {
        std::uint32_t bits = 0;
        // Each trait is a bit, so a type with several parents is simply their bits joined
        // together.
        for (TypeTrait trait : list) bits |= static_cast<std::uint32_t>(trait);
        return UniformType{bits, false};
    };
    // A disk image here is also an archive, so the disk image rule has to be tried before the
    // archive rule. The same holds for installer packages, and content must not win over image.
    EXPECT_EQ(classifyType(traits({TypeTrait::archive, TypeTrait::diskImage})), FileKind::diskImage);
    EXPECT_EQ(classifyType(traits({TypeTrait::archive, TypeTrait::installerPackage})), FileKind::installer);
    EXPECT_EQ(classifyType(traits({TypeTrait::content, TypeTrait::image})), FileKind::image);
    EXPECT_EQ(classifyType(traits({TypeTrait::data})), FileKind::other);
}

TEST(PackageDetector, RecognisesBundlesWhateverTheCase) {
    EXPECT_TRUE(PackageDetector::isPackage("Safari.app"));
    EXPECT_TRUE(PackageDetector::isPackage("Trip.PhotosLibrary"));
    EXPECT_TRUE(PackageDetector::isPackage("/Library/Frameworks/Qt.FRAMEWORK"));
    // A name that is nothing but a suffix is not a bundle, and neither is one ending in a bare
    // dot.
    EXPECT_FALSE(PackageDetector::isPackage(".app"));
    EXPECT_FALSE(PackageDetector::isPackage("ends."));
    EXPECT_FALSE(PackageDetector::isPackage("src"));
    EXPECT_FALSE(PackageDetector::isPackage("archive.zip"));
    EXPECT_FALSE(PackageDetector::isPackage("project.unknownext"));
}

TEST(SystemPaths, LinuxTable) {
    const SystemPathTable& table = SystemPaths::linuxTable();
    struct Case {
        const char* path;
        bool system;
    };
    // An exception beats the prefix above it: "/usr" is a system path while "/usr/local" and what
    // lies below it are not. "/usrdata" merely shares letters with "/usr", and the root itself
    // does not count.
    const Case cases[] = {
        {"/usr", true},
        {"/usr/bin/ls", true},
        {"/usr/local", false},
        {"/usr/local/bin", false},
        {"/usrdata", false},
        {"/", false},
        {"/etc/fstab", true},
        {"/proc/1", true},
        {"/var/log/syslog", true},
        {"/home", false},
        {"/home/ann/x", false},
        {"/media/usb", false},
        {"/tmp/a", false},
        {"/opt/tool", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SystemPaths::isSystemPath(c.path, table), c.system) << c.path;
    // Addresses are compared, so current() must return the Linux table itself and not an equal
    // copy. This holds only in a Linux build.
    EXPECT_EQ(&SystemPaths::current(), &SystemPaths::linuxTable());
    std::vector<std::string_view> exclusions(table.rootScanExclusions.begin(), table.rootScanExclusions.end());
    EXPECT_EQ(exclusions, (std::vector<std::string_view>{"/proc", "/sys", "/dev", "/run"}));
}

TEST(SystemPaths, MacTable) {
    const SystemPathTable& mac = SystemPaths::macOSTable();
    // The exact count makes an added or lost prefix show up, so it has to change together with the
    // table.
    EXPECT_EQ(mac.systemPrefixes.size(), 18u);
    EXPECT_TRUE(SystemPaths::isSystemPath("/Library/Caches", mac));
    // The same path can differ between tables: "/home" is a system path here but not in the Linux
    // one.
    EXPECT_TRUE(SystemPaths::isSystemPath("/home", mac));
    EXPECT_FALSE(SystemPaths::isSystemPath("/usr/local/bin", mac));
    EXPECT_FALSE(SystemPaths::isSystemPath("/private/var/folders/x", mac));
    EXPECT_TRUE(SystemPaths::isSystemPath("/private/var/db/x", mac));
}

// The second argument is the folder. A trailing slash on it makes no difference, and "/home/ann2"
// is not inside "/home/ann" although the text begins the same. The root needs care, because
// appending a slash to it would give "//".
TEST(SystemPaths, ContainmentIsByComponent) {
    EXPECT_TRUE(SystemPaths::isSameOrInside("/a/b", "/a/"));
    EXPECT_TRUE(SystemPaths::isSameOrInside("/a/b", "/a"));
    EXPECT_TRUE(SystemPaths::isSameOrInside("/a", "/a"));
    EXPECT_FALSE(SystemPaths::isSameOrInside("/a", "/a/b"));
    EXPECT_FALSE(SystemPaths::isSameOrInside("/home/ann2", "/home/ann"));
    EXPECT_TRUE(SystemPaths::isSameOrInside("/x", "/"));
}

// The suffix must end a whole path component, in any case, and the library folder itself counts as
// inside. A folder named just "photoslibrary", or one with a further ".bak", does not.
TEST(SystemPaths, PhotosLibraryMembers) {
    EXPECT_TRUE(SystemPaths::isInsidePhotosLibrary("/home/ann/Pictures/Trip.PhotosLibrary/originals/a.jpg"));
    EXPECT_TRUE(SystemPaths::isInsidePhotosLibrary("/home/ann/Pictures/Trip.photoslibrary"));
    EXPECT_FALSE(SystemPaths::isInsidePhotosLibrary("/home/ann/Pictures/photoslibrary/a.jpg"));
    EXPECT_FALSE(SystemPaths::isInsidePhotosLibrary("/home/ann/x.photoslibrary.bak/a.jpg"));
}

TEST(NormalizePath, IsPurelyTextual) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In the first row "." is dropped, ".." removes "b" and the last slash goes, leaving "/a/c".
    // Going above the root stays at the root, relative or empty input is taken from the root, and
    // "..." is an ordinary name.
    const Case cases[] = {
        {"/a/./b/../c/", "/a/c"}, {"/../..", "/"},          {"a//b", "/a/b"}, {"", "/"}, {"/", "/"},
        {"/a/b/../../..", "/"},   {"/x/.../y", "/x/.../y"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizePath(c.in), c.out) << c.in;
}
