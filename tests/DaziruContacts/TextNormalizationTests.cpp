/*
 * Pins down how contact names, email addresses, postal addresses and URLs are reduced to keys, so
 * that two spellings of the same thing compare equal. The tests hand literal text to static
 * functions and compare the results, with no state between them. The folding checked first shows
 * again in the name and address keys, so a change to it moves those expectations too.
 */
#include "DaziruContacts/TextNormalization.h"

#include <gtest/gtest.h>

using namespace daziru::contacts;
using T = ContactTextNormalizer;

TEST(ContactTextNormalizer, FoldAndPlainKey) {
    // ü loses its mark and ue loses its e, so both spellings meet at u. The rule knows no words,
    // so Raphael turns into raphal. In the decomposed Zoë the mark goes first, and the oe left
    // behind then shrinks to o.
    std::pair<const char*, const char*> folds[] = {
        {"Weiß Kühn", "weiss kuhn"}, {"\uFF21\uFF22\uFF23", "abc"}, {"BRÜCKL", "bruckl"}, {"Brueckl", "bruckl"},
        {"Grüße", "grusse"},         {"Raphael", "raphal"},         {"Zoe\u0308", "zo"},  {"Ⅻ ﬁ", "ⅻ fi"},
    };
    for (auto [text, folded] : folds) EXPECT_EQ(T::fold(text), folded) << text;
    EXPECT_EQ(T::fold("①"), "①") << "no compatibility mapping beyond full-width forms";
    EXPECT_EQ(T::plainKey("  Firma\t\u00A0 Zell\n GmbH. "), "firma zell gmbh.");
}

TEST(ContactTextNormalizer, NameTokensKeysAndCompatibility) {
    EXPECT_EQ(T::nameTokens("Dr. Oswin-Karl  Brückl"), (std::vector<std::string>{"dr", "oswin", "karl", "bruckl"}));
    EXPECT_EQ(T::nameKey("  "), std::nullopt);
    EXPECT_EQ(T::nameKey("---"), std::nullopt);
    // The tokens are sorted, which makes the key independent of word order.
    EXPECT_EQ(T::nameKey("Ilse-Marie Groß"), "gross ilse marie");
    EXPECT_EQ(T::nameKey("Brückl Oswin"), T::nameKey("oswin brueckl"));
    EXPECT_EQ(T::nameKey("李小龍 Łukasz"), "łukasz 李小龍") << "a letter with a stroke has no mark to drop";

    // Compatible is looser than equal keys: an empty name contradicts nothing, a missing middle
    // name is allowed and O stands for Oswin. Zo is longer than an initial, so it does not stand
    // for Zoa.
    struct Case {
        const char* a;
        const char* b;
        bool compatible;
    } cases[] = {
        {"", "Oswin", true},
        {"O Brückl", "Oswin Brückl", true},
        {"Brückl", "Oswin Brückl", true},
        {"Oswin", "Ilse", false},
        {"Oswin Brückl", "Oswin Karl Brueckl", true},
        {"Ilse Brückl", "Oswin Brückl", false},
        // An initial is one user-perceived character, also when it is made of two scalars.
        {"कि Kay", "किरण Kay", true},
        {"Zo Kay", "Zoa Kay", false},
    };
    for (auto& c : cases) EXPECT_EQ(T::namesAreCompatible(c.a, c.b), c.compatible) << c.a << " / " << c.b;
}

TEST(ContactTextNormalizer, Diacritics) {
    EXPECT_TRUE(T::hasDiacritics("Brückl"));
    EXPECT_TRUE(T::hasDiacritics("Strauß"));
    EXPECT_TRUE(T::hasDiacritics("Bru\u0308ckl"));
    EXPECT_FALSE(T::hasDiacritics("Brueckl"));
    EXPECT_FALSE(T::hasDiacritics("BRUECKL"));
}

TEST(ContactTextNormalizer, EmailKeys) {
    // Dots and the +tag are dropped at the Google domains alone: o.s.win+news becomes oswin, and
    // googlemail.com becomes gmail.com. Other domains keep both.
    std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  MAILTO:Oswin.Brueckl@Example.ORG \n", "oswin.brueckl@example.org"},
        {"o.s.win+news@googlemail.com", "oswin@gmail.com"},
        {"Oswin@GMAIL.com", "oswin@gmail.com"},
        {"first.last+tag@example.org", "first.last+tag@example.org"},
        {"a@localhost", std::nullopt},
        {"@example.org", std::nullopt},
        {"a@b@example.org", std::nullopt},
        {"oswin@", std::nullopt},
        // A bare tag at the Google domains names no mailbox.
        {"+news@gmail.com", std::nullopt},
        {"...+x@googlemail.com", std::nullopt},
    };
    for (auto& [text, key] : cases) EXPECT_EQ(T::emailKey(text), key) << text;
    EXPECT_FALSE(T::looksLikeEmail("oswin brueckl@example.org"));
    EXPECT_TRUE(T::looksLikeEmail("oswin@example.org  \t"));
    EXPECT_FALSE(T::looksLikeEmail("Oswin Brückl"));
}

TEST(ContactTextNormalizer, AddressAndUrlKeys) {
    PostalAddressValue a{"Lind-Str. 5", "", "Wien", "", "", "1010", "Österreich", "at"};
    PostalAddressValue b{"Lindstrasse 5", "", "WIEN", "", "Wien", "1010", "Austria", "AT"};
    EXPECT_EQ(T::addressKey(a), "lindstrasse5|1010|wien");
    EXPECT_EQ(T::addressKey(a), T::addressKey(b));
    EXPECT_NE(T::fullAddressKey(a), T::fullAddressKey(b)) << "country and state are part of the full key";
    PostalAddressValue c{"Lindstraße 5", "", "Wien", "", "", "1010", "OSTERREICH", "AT"};
    EXPECT_EQ(T::fullAddressKey(a), T::fullAddressKey(c));
    // Empty parts keep their separators, so a city cannot be mistaken for a street.
    EXPECT_EQ(T::addressKey(PostalAddressValue{"", "", "Wien", "", "", "", "", ""}), "||wien");

    EXPECT_EQ(T::urlKey(" HTTPS://www.Example.org// "), "example.org");
    // Just one scheme is stripped, so the second one stays in the key.
    EXPECT_EQ(T::urlKey("http://https://example.org"), "https://example.org");
    EXPECT_EQ(T::urlKey("www.example.org/a/"), "example.org/a");
}
