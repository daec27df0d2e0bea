/*
 * Tests the SMC code in two layers: the codec, which turns key names and raw bytes into numbers,
 * and the reader, which builds request blocks and interprets the answers. The reader tests run
 * against FakeSMC and check its request counts as well as the results, since what is cached or
 * skipped shows only there.
 */
#include "DaziruSensors/SMCDecoding.h"
#include "DaziruSensors/SMCReader.h"
#include "tests/DaziruSensors/FakeSMC.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace daziru::sensors;
using daziru::sensors::test::FakeSMC;

TEST(SMCCodec, KeyCodesBothWays) {
    EXPECT_EQ(SMCCodec::fourCC("FNum"), 0x464E756Du);
    EXPECT_EQ(SMCCodec::stringFromFourCC(SMCCodec::fourCC("FNum")), "FNum");
    EXPECT_EQ(SMCCodec::fourCC(""), 0u);
    EXPECT_EQ(SMCCodec::fourCC("ab"), 0x6162u);         // not padded
    EXPECT_EQ(SMCCodec::fourCC("FNumber"), 0x464E756Du); // bytes after the fourth ignored
    EXPECT_EQ(SMCCodec::stringFromFourCC(0x41004243u), std::string("A\0BC", 4));
    // A byte that is not valid text becomes U+FFFD, which is EF BF BD in UTF-8. The literal is
    // split because the B after \xBD would be read as another hex digit.
    EXPECT_EQ(SMCCodec::stringFromFourCC(0x41FF4243u), "A\xEF\xBF\xBD" "BC");
}

TEST(SMCCodec, DecodesByDataType) {
    struct Case {
        const char* type;
        std::vector<std::uint8_t> bytes;
        std::optional<double> value;
    };
    // The fixed-point types divide by a power of two: sp78 gives 0x2A80 = 10880 / 256 = 42.5 and
    // fpe2 gives 0x1F40 = 8000 / 4 = 2000. Integers are big-endian, while "flt " is little-endian.
    // Surplus bytes are ignored, as in "ui8 ", but missing ones give no value. Type names are
    // case-sensitive.
    const Case cases[] = {
        {"sp78", {0x2A, 0x80}, 42.5},
        {"fpe2", {0x1F, 0x40}, 2000.0},
        {"si16", {0xFF, 0xFE}, -2},
        {"ui32", {0, 0, 1, 0}, 256},
        {"flt ", {0, 0, 0x28, 0x42}, 42.0},
        {"ui8 ", {200, 9}, 200},
        {"si8 ", {0xFF}, -1},
        {"ui16", {1, 2}, 258},
        {"sp1e", {0x80, 0x00}, -2.0}, // signed, 14 fraction bits
        {"flt ", {0, 0, 0xC0, 0x7F}, std::nullopt}, // NaN
        {"flt ", {0, 0, 0x80, 0x7F}, std::nullopt}, // infinity
        {"flt ", {0, 0, 0x28}, std::nullopt},
        {"ui16", {1}, std::nullopt},
        {"fpeg", {0x1F, 0x40}, std::nullopt},
        {"SP78", {0x2A, 0x80}, std::nullopt},
        {"sP78", {0x2A, 0x80}, std::nullopt},
        {"ch8*", {0x41, 0x42}, std::nullopt},
        {"", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SMCCodec::decode(c.type, c.bytes), c.value) << c.type;
}

TEST(SMCReader, RequestBlocksAndAnswers) {
    auto code = SMCCodec::fourCC("TC0P");
    auto info = SMCReader::keyInfoRequest(code);
    // The 4 is the value's size, which a reader learns from the metadata first.
    auto read = SMCReader::readValueRequest(code, 4);
    auto index = SMCReader::keyAtIndexRequest(7);
    std::uint32_t word = 0;
    std::memcpy(&word, info.data(), 4);
    EXPECT_EQ(word, code);
    EXPECT_EQ(info[42], 9);
    EXPECT_EQ(read[42], 5);
    std::memcpy(&word, read.data() + 28, 4);
    EXPECT_EQ(word, 4u);
    EXPECT_EQ(index[42], 8);
    std::memcpy(&word, index.data() + 44, 4);
    EXPECT_EQ(word, 7u);
    // Every byte the request does not name is 0.
    for (auto* block : {&info, &read, &index})
        for (std::size_t i = 0; i < block->size(); ++i) {
            bool named = i < 4 || (i >= 28 && i < 32) || i == 42 || (i >= 44 && i < 48);
            if (!named) {
                EXPECT_EQ((*block)[i], 0) << i;
            }
        }
    SMCBlock answer{};
    std::uint32_t size = 2, type = SMCCodec::fourCC("sp78");
    std::memcpy(answer.data() + 28, &size, 4);
    std::memcpy(answer.data() + 32, &type, 4);
    EXPECT_EQ(SMCReader::keyInfoOfAnswer(answer), (SMCReader::KeyInfo{2, "sp78"}));
}

TEST(SMCReader, ReadsKeysAndRemembersFailedMetadata) {
    auto fake = std::make_unique<FakeSMC>();
    // The reader takes ownership, so this pointer is valid only while the reader lives.
    auto* smc = fake.get();
    smc->setFloat("TC0P", 47.25f);
    smc->keys["Big!"] = {"ui8 ", std::vector<std::uint8_t>(33, 1)};
    smc->keys["None"] = {"ui8 ", {}};
    SMCReader reader(std::move(fake));
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.number("TC0P"), 47.25);
    EXPECT_EQ(reader.number("TC0P"), 47.25);
    EXPECT_EQ(smc->exchangesOf(9), 1); // metadata asked once
    EXPECT_FALSE(reader.number("Big!"));  // more than 32 bytes
    EXPECT_FALSE(reader.number("None"));  // 0 bytes
    EXPECT_FALSE(reader.number("Gone"));
    EXPECT_FALSE(reader.keyInfo("Gone"));
    // One request each for TC0P, Big!, None and Gone. The failure for Gone is remembered, so
    // keyInfo sends no second request.
    EXPECT_EQ(smc->exchangesOf(9), 4); // "Gone" was asked about once
}

TEST(SMCReader, KeyListFollowsTheKeyCount) {
    struct Case {
        std::uint32_t count;
        int indexRequests;
    };
    // 9999 is the largest count that is followed. At 10000 the reader sends no index request at
    // all, so an implausible count cannot cause a long run of exchanges.
    for (auto c : {Case{10000, 0}, Case{9999, 9999}, Case{0, 0}, Case{3, 3}}) {
        auto fake = std::make_unique<FakeSMC>();
        auto* smc = fake.get();
        smc->setKeyCount(c.count);
        smc->order = {"TA0P", "TB1T", "FNum"};
        // Index 1 is TB1T, which is therefore missing from the list while the key after it is
        // still found.
        smc->failingIndices = {1};
        SMCReader reader(std::move(fake));
        auto keys = reader.allKeys();
        EXPECT_EQ(smc->exchangesOf(8), c.indexRequests) << c.count;
        // The failing index and the indices the fake does not know are skipped.
        if (c.indexRequests > 0) {
            EXPECT_EQ(keys, (std::vector<std::string>{"TA0P", "FNum"})) << c.count;
        } else {
            EXPECT_TRUE(keys.empty()) << c.count;
        }
    }
}

TEST(SMCReader, ClosedTransportAnswersNothing) {
    // A reader made without a transport returns empty results instead of failing.
    SMCReader reader;
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.number("FNum"));
    EXPECT_FALSE(reader.keyInfo("#KEY"));
    EXPECT_TRUE(reader.allKeys().empty());
}
