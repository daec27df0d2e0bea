/*
 * Tests how a model store is listed and which of its data files may go with a model. Each test
 * writes manifests and blobs into a FixtureHome, then asks CategoryScanner or OllamaLibrary about
 * them. Manifests refer to blobs by digest, and several may name the same one, so the tests turn
 * on sharing: a shared blob counts in the size of each model but is removable only when no
 * remaining manifest needs it. Manifests that cannot be parsed or read must make the answer more
 * cautious.
 */
#include "VuzavoVuzeraz/Cleanup/OllamaLibrary.h"
#include "tests/Support/ChildProcess.h"
#include "tests/VuzavoVuzerazCore/CleanupFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::test::FixtureHome;
using vuzavo::test::writeSized;
using Blobs = std::map<std::string, std::vector<std::string>>;
namespace fs = std::filesystem;

namespace {

// A manifest writes the digest with a colon, while the data file's name has a dash in its place;
// the two helpers must keep the same 64 characters so that they refer to each other.
std::string digest(char c) { return "sha256:" + std::string(64, c); }
std::string blob(char c) { return "sha256-" + std::string(64, c); }

// Each layer leaves a trailing comma, and the fixed elements at the end follow it, so the text
// stays valid JSON even with no layers at all.
std::string manifest(char config, std::initializer_list<char> layers) {
    std::string json = R"({"schemaVersion": 2, "config": {"digest": ")" + digest(config) + R"("}, "layers": [)";
    for (char layer : layers) json += R"({"mediaType": "x", "digest": ")" + digest(layer) + R"("}, )";
    return json + R"(7, {"digest": 3}]})"; // elements without a text digest are skipped
}

// A store with two models from different registries sharing the layer "e".
struct Store {
    // Keeps a reference to the home, which must therefore outlive the store. The requested sizes
    // differ by letter, a 20000, b 21000, c 22000 and e 24000, so a sum with the wrong blob in it
    // shows.
    explicit Store(FixtureHome& home) : home(home), root(home.str() + "/.ollama/models") {
        home.writeFile(".ollama/models/manifests/registry.ollama.ai/library/llama3/latest", manifest('a', {'e', 'c'}));
        home.writeFile(".ollama/models/manifests/example.com/user/tiny/v1", manifest('b', {'e'}));
        for (char c : {'a', 'b', 'c', 'e'})
            sizes[c] = writeSized(home, ".ollama/models/blobs/" + blob(c), 20000 + 1000 * (c - 'a'));
    }
    std::string manifestPath(const char* key) const { return root + "/manifests/" + key; }
    std::string blobPath(char c) const { return root + "/blobs/" + blob(c); }

    FixtureHome& home;
    std::string root;
    std::map<char, std::int64_t> sizes;
};

} // namespace

TEST(OllamaLibrary, ListsOneItemPerModelCountingSharedDataFiles) {
    FixtureHome home;
    Store store(home);
    // The digest in upper case is the only one in this manifest. It yields no item, so four
    // manifests in the store give three titles.
    std::string upper = R"({"config": {"digest": "sha256:)" + std::string(64, 'D') + R"("}})";
    home.writeFile(".ollama/models/manifests/registry.ollama.ai/library/ignored/latest", upper);
    home.writeFile(".ollama/models/manifests/short/tag", manifest('a', {}));

    auto result = CategoryScanner::scan(*ScanCategory::find("ollama"));
    ASSERT_TRUE(result);
    std::map<std::string, const ScanItem*> byTitle;
    for (const auto& item : result->items) byTitle[item.title] = &item;
    ASSERT_EQ(byTitle.size(), 3u);
    const ScanItem* llama = byTitle["llama3:latest"];
    const ScanItem* tiny = byTitle["user/tiny:v1"];
    // With two path parts below manifests there is no registry, owner and name to read, so the
    // title falls back to the path.
    const ScanItem* shortKey = byTitle["manifests/short/tag"];
    ASSERT_TRUE(llama && tiny && shortKey);
    // The registry appears as the subtitle for example.com but is left out for registry.ollama.ai.
    EXPECT_FALSE(llama->subtitle);
    EXPECT_EQ(tiny->subtitle, "example.com");
    EXPECT_EQ(llama->id, ".ollama/models/manifests/registry.ollama.ai/library/llama3/latest");
    EXPECT_EQ(llama->path, store.manifestPath("registry.ollama.ai/library/llama3/latest"));
    // Blob e is counted in full here and again for tiny, so adding up the items gives more than
    // the store takes on disk.
    EXPECT_EQ(llama->bytes,
              OllamaLibrary::fileSize(llama->path) + store.sizes['a'] + store.sizes['e'] + store.sizes['c']);
    EXPECT_EQ(tiny->bytes, OllamaLibrary::fileSize(tiny->path) + store.sizes['b'] + store.sizes['e']);
}

// The one manifest is not JSON, so no model can be listed and the two folders of the store become
// the items instead.
TEST(OllamaLibrary, AStoreWithoutReadableManifestsIsWalkedAsFolders) {
    FixtureHome home;
    home.writeFile(".ollama/models/manifests/registry.ollama.ai/library/x/latest", "{not json");
    writeSized(home, ".ollama/models/blobs/" + blob('a'), 5000);
    auto result = CategoryScanner::scan(*ScanCategory::find("ollama"));
    ASSERT_TRUE(result);
    std::set<std::string> titles;
    for (const auto& item : result->items) titles.insert(item.title);
    EXPECT_EQ(titles, (std::set<std::string>{"blobs", "manifests"}));
}

TEST(OllamaLibrary, RemovableDataFilesAreThoseNoOtherModelUses) {
    FixtureHome home;
    Store store(home);
    const auto llama = store.manifestPath("registry.ollama.ai/library/llama3/latest");
    const auto tiny = store.manifestPath("example.com/user/tiny/v1");

    // The llama manifest names a, e and c, but tiny still needs e, so a and c are left.
    EXPECT_EQ(OllamaLibrary::removableBlobs(store.root, {llama}),
              (Blobs{{llama, {store.blobPath('a'), store.blobPath('c')}}}));
    // Both chosen: the shared file goes once, with the first model in listing order.
    EXPECT_EQ(OllamaLibrary::removableBlobs(store.root, {llama, tiny}),
              (Blobs{{tiny, {store.blobPath('b'), store.blobPath('e')}},
                     {llama, {store.blobPath('a'), store.blobPath('c')}}}));
    // A path that is no manifest gets no entry at all, unlike a known model with nothing to offer,
    // which gets an empty list.
    EXPECT_TRUE(OllamaLibrary::removableBlobs(store.root, {store.root + "/manifests/nothing"}).empty());

    // A manifest that cannot be parsed keeps every data file it mentions.
    home.writeFile(".ollama/models/manifests/registry.ollama.ai/library/broken/latest",
                   "{\"layers\": [{\"digest\": \"" + digest('c') + "\"}");
    // The broken text lacks its closing brackets, yet its mention of c is enough to hold that blob
    // back. Only a is left, as tiny holds e.
    EXPECT_EQ(OllamaLibrary::removableBlobs(store.root, {llama}), (Blobs{{llama, {store.blobPath('a')}}}));
}

TEST(OllamaLibrary, AnUnreadableManifestKeepsAllDataFiles) {
    FixtureHome home;
    Store store(home);
    const auto llama = store.manifestPath("registry.ollama.ai/library/llama3/latest");
    auto hidden =
        home.writeFile(".ollama/models/manifests/registry.ollama.ai/library/private/latest", manifest('c', {}));
    vuzavo::test::openToEveryone(home);
    // Done after the home is opened to everyone, so that the opening cannot give this file its
    // permissions back.
    fs::permissions(hidden, fs::perms::none);

    // Changing the user affects the whole process, so it happens in a child. The child reports by
    // text, and an empty string means success.
    std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        auto blobs = OllamaLibrary::removableBlobs(store.root, {llama});
        // The model keeps its entry but with an empty list: what the unreadable manifest needs is
        // unknown, so no blob can be called unused.
        if (blobs != Blobs{{llama, {}}}) return "data files were offered although a manifest could not be read";
        return {};
    });
    EXPECT_EQ(failure, "");
    // Readable again, the model's own files can go.
    EXPECT_EQ(OllamaLibrary::removableBlobs(store.root, {llama}), (Blobs{{llama, {store.blobPath('a')}}}));
}
