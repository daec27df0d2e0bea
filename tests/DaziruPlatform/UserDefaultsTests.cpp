/*
 * Exercises a key-value settings store through its in-memory and JSON-file forms, and through the
 * process-wide instance that callers share. The file tests follow one path: write through one
 * store object, then read through a second one built on the same path, so the answers must come
 * from disk. Damaged or unwritable files must cost neither an exception nor the old contents, and
 * log lines are captured to prove the trouble was reported. The shared instance and the
 * environment are global state, so the test that swaps them has to put the earlier store back.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "tests/Support/TempDir.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::platform;
using daziru::test::readFile;
using daziru::test::TempDir;

TEST(MemoryDefaults, TypedReadsTreatAWrongTypeAsAbsent) {
    MemoryDefaults defaults;
    defaults.setBool("railCollapsed", true);
    defaults.setString("name", "x");
    // The JSON library turns a list of pairs whose first items are strings into an object, so this
    // stores {"a": true, "b": 1}. The 1 is not coerced to true, and that one entry makes the whole
    // dictionary unreadable as Bool.
    defaults.setValue("mixed", nlohmann::json{{"a", true}, {"b", 1}});
    defaults.setBoolDictionary("selectionItems.caches", {{"Library/Caches/a", false}});

    // EXPECT_EQ needs a value that is present and true, while the EXPECT_FALSE checks below ask
    // only whether a value is present. A stored false would therefore fail them.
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

namespace {

// Directory iteration has no defined order, so the names are sorted to make comparisons with a
// fixed list stable.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(JsonFileDefaults, KeepsValuesAcrossInstancesInOneFile) {
    TempDir tmp;
    auto path = tmp / "config/VuzavoVuzeraz/defaults.json";
    {
        // The inner scope destroys this store before the file is inspected and read again.
        JsonFileDefaults defaults(path.string());
        EXPECT_FALSE(defaults.boolValue("railCollapsed")) << "no file yet: empty";
        defaults.setBool("railCollapsed", true);
        defaults.setInt("count", 3);
        defaults.setString("invalid", "\xFF text");
        defaults.setBoolDictionary("selectionItems.caches", {{"Library/Caches/a", false}});
        defaults.setString("gone", "x");
        defaults.remove("gone");
    }
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"defaults.json"}) << "no temporary file left";
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(nlohmann::json::parse(readFile(path)).is_object());

    JsonFileDefaults reread(path.string());
    EXPECT_EQ(reread.boolValue("railCollapsed"), true);
    EXPECT_EQ(reread.intValue("count"), 3);
    EXPECT_FALSE(reread.boolValue("count")) << "a value of the wrong type reads as absent";
    // The byte FF can never occur in UTF-8, so it comes back as U+FFFD, which is the three bytes
    // EF BF BD.
    EXPECT_EQ(reread.stringValue("invalid"), "\xEF\xBF\xBD text") << "text that is not UTF-8 is replaced, not lost";
    EXPECT_EQ(reread.boolDictionary("selectionItems.caches"),
              (std::map<std::string, bool>{{"Library/Caches/a", false}}));
    EXPECT_FALSE(reread.value("gone"));
}

TEST(JsonFileDefaults, AnUnusableFileIsSetAsideAndReadsAsEmpty) {
    // Nested this deep, a value would overflow the stack when written back or freed.
    const std::string deep =
        "{\"railCollapsed\": true, \"x\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
    // The second text is valid JSON but not an object, and the deep one is a valid object whose
    // railCollapsed would read true if any part of it were accepted.
    const std::string contents[] = {"{\"railCollapsed\": tru", "[true, false]", "", "\x89PNG\r\n", deep};
    for (const std::string& text : contents) {
        // Each text gets its own folder, since the check below expects exactly one entry there.
        TempDir tmp;
        auto path = tmp.writeFile("defaults.json", text);
        LogCapture log;
        JsonFileDefaults defaults(path.string());
        EXPECT_FALSE(defaults.value("railCollapsed")) << text;
        auto names = namesIn(tmp.path());
        // One entry means the original was renamed rather than copied, and that no new
        // defaults.json appears before the first write. The assertion also guards names[0].
        ASSERT_EQ(names.size(), 1u) << text;
        EXPECT_TRUE(names[0].starts_with("defaults.json.corrupt-")) << names[0];
        EXPECT_EQ(readFile(tmp / names[0]), text) << "the old file is kept as it was";
        ASSERT_EQ(log.linesStartingWith("defaults: ").size(), 1u) << text;

        defaults.setBool("railCollapsed", false);
        // A fresh store must find a stored false, which differs from an absent value, so saving
        // works again after the set-aside.
        EXPECT_EQ(JsonFileDefaults(path.string()).boolValue("railCollapsed"), false);
    }
}

TEST(JsonFileDefaults, AFifoInPlaceOfTheFileIsSetAsideWithoutWaiting) {
    TempDir tmp;
    auto path = tmp / "defaults.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    LogCapture log;
    JsonFileDefaults defaults(path.string()); // would wait for a writer forever if it opened the FIFO blocking
    EXPECT_FALSE(defaults.value("railCollapsed"));
    auto names = namesIn(tmp.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("defaults.json.corrupt-")) << names[0];
    EXPECT_EQ(log.linesStartingWith("defaults: ").size(), 1u);
}

TEST(JsonFileDefaults, AFailedWriteIsLoggedAndKeptInMemory) {
    TempDir tmp;
    // A regular file where a parent folder is needed makes the write fail whatever the user's
    // permissions, even for root.
    tmp.writeFile("blocker", "a file where the folder should be");
    LogCapture log;
    JsonFileDefaults defaults((tmp / "blocker/defaults.json").string());
    EXPECT_NO_THROW(defaults.setBool("railCollapsed", true));
    EXPECT_EQ(defaults.boolValue("railCollapsed"), true);
    auto lines = log.linesStartingWith("defaults: cannot write " + (tmp / "blocker/defaults.json").string());
    EXPECT_EQ(lines.size(), 1u);
}

TEST(StandardDefaults, LivesInTheConfigHomeAndCanBeReplaced) {
    TempDir tmp;
    EnvironmentOverride environment(
        {{"XDG_CONFIG_HOME", (tmp / "config").string()}, {"HOME", (tmp / "home").string()}});
    EXPECT_EQ(standardDefaultsPath(), (tmp / "config/VuzavoVuzeraz/defaults.json").string());
    // A relative XDG_CONFIG_HOME is ignored, giving the same .config path under HOME as when the
    // variable is unset.
    environment.set("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(standardDefaultsPath(), (tmp / "home/.config/VuzavoVuzeraz/defaults.json").string());
    environment.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(standardDefaultsPath(), (tmp / "home/.config/VuzavoVuzeraz/defaults.json").string());

    // The environment must already be overridden here, because the fresh store's file is expected
    // under the temporary HOME.
    auto previous = setStandardDefaults(nullptr); // the file store, made afresh on next use
    standardDefaults().setBool("bootShown", true);
    EXPECT_TRUE(std::filesystem::exists(tmp / "home/.config/VuzavoVuzeraz/defaults.json"));

    auto memory = std::make_shared<MemoryDefaults>();
    setStandardDefaults(memory);
    standardDefaults().setBool("railCollapsed", true);
    EXPECT_EQ(memory->boolValue("railCollapsed"), true);
    // bootShown went to the file store, so its absence shows that the replacement starts without
    // the earlier store's values.
    EXPECT_FALSE(standardDefaults().boolValue("bootShown"));
    setStandardDefaults(previous);
}

TEST(UserDefaults, DataValuesAreKeptApartFromTextAndSurviveTheFile) {
    TempDir tmp;
    auto path = tmp / "defaults.json";
    // The explicit length keeps the NUL and what follows: 12 characters of text plus three bytes
    // make 15, where a plain C string would stop at 12.
    std::string bytes("{\"pairs\":[]}\0\xFF\x01", 15);
    for (std::string sample : {std::string(), std::string("a"), std::string("ab"), std::string("abc"), bytes}) {
        MemoryDefaults defaults;
        defaults.setData("blob", sample);
        EXPECT_EQ(defaults.dataValue("blob"), sample);
        EXPECT_FALSE(defaults.stringValue("blob"));
    }
    {
        JsonFileDefaults defaults(path.string());
        defaults.setData("blob", bytes);
        defaults.setString("text", "{\"pairs\":[]}");
        // Writing through setValue bypasses setData, which lets the test plant malformed data
        // objects. In base64, the single character before the padding carries six bits, too few
        // for a byte. The next object is refused for having a second key beside $data.
        defaults.setValue("broken", nlohmann::json{{"$data", "A==="}});
        defaults.setValue("extra", nlohmann::json{{"$data", ""}, {"other", 1}});
    }
    JsonFileDefaults reread(path.string());
    EXPECT_EQ(reread.dataValue("blob"), bytes);
    EXPECT_FALSE(reread.dataValue("text")) << "a text value is not a data value";
    EXPECT_FALSE(reread.dataValue("broken"));
    EXPECT_FALSE(reread.dataValue("extra"));
    EXPECT_FALSE(reread.dataValue("missing"));
}
