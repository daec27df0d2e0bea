/*
 * Covers the list of card pairs the user never wants merged: how pairs are normalized and looked
 * up, and how the list is kept as JSON data in the user defaults. The storage test swaps in a
 * store held in memory, then writes, damages and rereads the same key, so its steps build on one
 * another.
 */
#include "DaziruContacts/IgnoreList.h"
#include "DaziruPlatform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace daziru::contacts;
using daziru::platform::MemoryDefaults;
using daziru::platform::setStandardDefaults;

TEST(IgnoreList, PairsAreUnorderedAndNeverOfOneCard) {
    IgnoreList list;
    // A card paired with itself is dropped silently, not treated as an error.
    list.insert("a", "a");
    EXPECT_TRUE(list.pairs().empty());
    EXPECT_FALSE(list.contains("a", "a"));
    // Inserted as b, a but held as a, b, which is why both lookups succeed and only one pair
    // exists.
    list.insert("b", "a");
    EXPECT_TRUE(list.contains("a", "b"));
    EXPECT_TRUE(list.contains("b", "a"));
    ASSERT_EQ(list.pairs().size(), 1u);
    EXPECT_EQ(list.pairs().begin()->first, "a");
    list.remove("x", "y");
    EXPECT_EQ(list.pairs().size(), 1u);
    list.remove("b", "a");
    EXPECT_TRUE(list.pairs().empty());

    // Four entries with one repeat leave three cards and hence three pairs, one for each
    // combination.
    list.insertGroup({"c", "a", "b", "a"});
    EXPECT_EQ(list, IgnoreList({ContactPair("a", "b"), ContactPair("a", "c"), ContactPair("b", "c")}));
    list.remove("b", "c");
    // Each pair appears under both of its cards, so a lookup from either side finds the other.
    auto partners = list.partnersByIdentifier();
    EXPECT_EQ(partners["a"], (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(partners["b"], (std::set<std::string>{"a"}));
    EXPECT_EQ(partners["c"], (std::set<std::string>{"a"}));
}

TEST(IgnoreList, StoredAsJsonDataInTheUserDefaults) {
    auto defaults = std::make_shared<MemoryDefaults>();
    // The former store is kept and put back at the end, so tests that run later do not see this
    // one.
    auto previous = setStandardDefaults(defaults);
    UserDefaultsIgnoreListStorage storage;
    EXPECT_EQ(storage.key(), "DaziruContacts.ignoreList");
    EXPECT_EQ(storage.load(), IgnoreList()) << "nothing stored";
    defaults->setString(storage.key(), R"({"pairs":[{"first":"a","second":"b"}]})");
    EXPECT_EQ(storage.load(), IgnoreList()) << "a text value is not the stored form";

    IgnoreList list;
    list.insertGroup({"card-2", "card-1", "card-3"});
    storage.save(list);
    auto data = defaults->dataValue(storage.key());
    ASSERT_TRUE(data);
    EXPECT_EQ(nlohmann::json::parse(*data)["pairs"].size(), 3u);
    EXPECT_EQ(storage.load(), list);

    // Reading does not reorder a stored pair, and the lookup asks for a, b, so the reversed entry
    // is not found.
    defaults->setData(storage.key(), R"({"pairs":[{"first":"b","second":"a"}]})");
    IgnoreList reversed = storage.load();
    EXPECT_EQ(reversed.pairs().begin()->first, "b") << "read as stored";
    EXPECT_FALSE(reversed.contains("a", "b"));

    // Broken JSON, a wrong key, a pair with one half and a byte that is not UTF-8. All must
    // surface as std::runtime_error, which the JSON library's own exceptions do not derive from.
    for (const char* garbage : {"{", R"({"pair":[]})", R"({"pairs":[{"first":"a"}]})", "\xFF"}) {
        defaults->setData(storage.key(), garbage);
        EXPECT_THROW(storage.load(), std::runtime_error) << garbage;
        EXPECT_EQ(defaults->dataValue(storage.key()), garbage) << "a failed read changes nothing";
    }
    // Identifiers are file names, which are bytes: names that are not UTF-8, hold a line break
    // or begin with a dash are written and read back as they are.
    IgnoreList odd;
    odd.insert("M\xFCller.vcf", "new\nline.vcf");
    odd.insert("-dash.vcf", "work/M\xFCller.vcf");
    storage.save(odd);
    EXPECT_EQ(storage.load(), odd);
    EXPECT_TRUE(storage.load().contains("M\xFCller.vcf", "new\nline.vcf"));
    setStandardDefaults(previous);
}
