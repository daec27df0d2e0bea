/*
 * Checks the decisions that turn raw evidence into a verdict: matching labels and paths to adware
 * families, spotting random-looking names, grading reasons into a severity, and choosing between
 * XProtect bundles. Most tests are tables of inputs with the expected answer, and near-miss rows
 * mark where a rule stops applying. Only the XProtect test touches the disk, building bundles
 * under a temporary root and rewriting them between reads.
 */
#include "DaziruPlatform/PropertyList.h"
#include "DaziruPrivacy/AdwareIndicators.h"
#include "DaziruPrivacy/Persistence.h"
#include "DaziruPrivacy/PersistenceAuditor.h"
#include "DaziruPrivacy/XProtect.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::privacy;
using daziru::test::TempDir;
using F = AdwareFamily;
using R = FindingReason::Kind;
namespace fs = std::filesystem;

// Labels match without regard to case but as a whole: JACK is a hit, jack1 is not. Paths are also
// matched case-insensitively. In the mackeeper row the label points to macKeeper and the path to
// vSearch, yet vSearch comes first, because results follow the table and not the order of the
// evidence.
TEST(AdwareIndicator, FamiliesInTableOrder) {
    struct Case {
        std::string label;
        std::vector<std::string> paths;
        std::vector<F> families;
    } cases[] = {
        {"JACK", {}, {F::vSearch}},
        {"jack1", {}, {}},
        {"com.mackeeper.helper", {"/Library/Application Support/VSearch/x"}, {F::vSearch, F::macKeeper}},
        {"x", {"/library/application support/vsearch/agent"}, {F::vSearch}},
        {"verx", {"/tmp/verx_updater"}, {F::silverSparrow}},
        {"com.apple.Safari.proxy", {}, {F::dok}},
        {"com.apple.safari.proxy.more", {}, {}},
        {"com.conduit", {}, {}},
        {"", {"/tmp/x"}, {}},
        {"com.zeobit.x", {}, {F::macKeeper}},
    };
    for (const Case& c : cases) EXPECT_EQ(AdwareIndicator::families(c.label, c.paths), c.families) << c.label;
    // Adding or dropping a table entry has to change this count as well.
    EXPECT_EQ(AdwareIndicator::all().size(), 16u);
    EXPECT_EQ(adwareFamilyFromRawValue("silverSparrow"), F::silverSparrow);
    // Raw values are case-sensitive, unlike the labels above.
    EXPECT_EQ(adwareFamilyFromRawValue("SilverSparrow"), std::nullopt);
}

// The rows sit on both sides of each limit. One vowel among six letters (a1b2cdfg) is random, one
// among five (a1b2c3df) is not. The second y in yybbbb12 is enough to turn ybbbbb12 into a
// non-random token, so y counts as a vowel. Hex text with plenty of vowels still counts at 16
// characters with digits, but not at 15 and not without digits.
TEST(LabelHeuristics, RandomTokensAndLabels) {
    struct Case {
        std::string token;
        bool random;
    } tokens[] = {
        {"kdf8s7xq", true},         {"KDF8S7XQ", true},   {"pickle42", false},        {"a1b2c3df", false},
        {"a1b2cdfg", true},         {"yybbbb12", false},  {"ybbbbb12", true},         {"12345678", false},
        {"ab123456", false},        {"x1y2z3w", false},   {"deadbeefcafe1234", true}, {"deadbeefcafebabe", false},
        {"deadbeefcafe123", false}, {"kdf8-s7xq", false}, {"kdf8s7x\xC3\xA9", false},
    };
    for (const Case& c : tokens) EXPECT_EQ(LabelHeuristics::isRandomToken(c.token), c.random) << c.token;
    EXPECT_FALSE(LabelHeuristics::looksRandom("com.apple.Safari"));
    EXPECT_FALSE(LabelHeuristics::looksRandom("org.example.backup.helper"));
    // One random piece between the separators is enough to mark the whole label.
    EXPECT_TRUE(LabelHeuristics::looksRandom("com.example.kdf8s7xq.agent"));
    EXPECT_FALSE(LabelHeuristics::looksRandom(""));
    EXPECT_FALSE(LabelHeuristics::looksRandom("."));
    // Separators in a row leave empty pieces, which must not count as random.
    EXPECT_FALSE(LabelHeuristics::looksRandom("..-_agent"));
}

// Severity depends on the reasons together with the signer. A random-looking label is
// likelyMalicious with an ad hoc signer but only suspicious with an unknown one, and a hidden
// location drops from suspicious to info in the same way. Broad host access needs sensitive
// permissions beside it to rise above info.
TEST(PersistenceAuditor, SeverityRules) {
    auto signer = [](SignatureAssessment::Signer::Kind kind) {
        return std::optional(SignatureAssessment{SignatureAssessment::Signer::of(kind), std::nullopt});
    };
    using K = SignatureAssessment::Signer::Kind;
    struct Case {
        std::vector<FindingReason> reasons;
        std::optional<SignatureAssessment> signature;
        FindingSeverity severity;
    } cases[] = {
        {{FindingReason::knownAdware(F::genieo)}, std::nullopt, FindingSeverity::likelyMalicious},
        {{R::impersonatesApple}, signer(K::developerID), FindingSeverity::likelyMalicious},
        {{R::unsigned_, R::temporaryLocation}, signer(K::unsigned_), FindingSeverity::likelyMalicious},
        {{R::randomLookingLabel}, signer(K::adHoc), FindingSeverity::likelyMalicious},
        {{R::randomLookingLabel}, signer(K::unknown), FindingSeverity::suspicious},
        {{R::temporaryLocation}, signer(K::unknown), FindingSeverity::suspicious},
        {{R::inlineShellCommand}, std::nullopt, FindingSeverity::suspicious},
        {{R::unsignedAddon}, std::nullopt, FindingSeverity::suspicious},
        {{R::adHocSigned, R::hiddenLocation}, signer(K::adHoc), FindingSeverity::suspicious},
        {{R::hiddenLocation}, signer(K::unknown), FindingSeverity::info},
        {{R::notFromStore, R::broadHostAccess, R::sensitivePermissions}, std::nullopt, FindingSeverity::suspicious},
        {{R::notFromStore, R::broadHostAccess}, std::nullopt, FindingSeverity::info},
        {{R::programMissing, R::labelDiffersFromFileName, R::runsScript, R::notNotarized},
         signer(K::missing),
         FindingSeverity::info},
        {{}, std::nullopt, FindingSeverity::info},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The rows have no name, so the index identifies the one that failed.
        EXPECT_EQ(PersistenceAuditor::severity(cases[i].reasons, cases[i].signature), cases[i].severity) << i;
    }
}

TEST(PersistenceModel, DerivedValues) {
    ProtectionReport report;
    EXPECT_TRUE(report.countsBySeverity().empty());
    PersistenceFinding finding;
    finding.severity = FindingSeverity::likelyMalicious;
    // With no remediation steps there is nothing to carry out, so even the highest severity is
    // left to the user and not preselected.
    EXPECT_TRUE(finding.requiresManualRemoval());
    EXPECT_FALSE(finding.isPreselected());
    finding.remediation = {PrivacyOperation::moveToTrash("/x")};
    EXPECT_TRUE(finding.isPreselected());
    // Trust overrides both the severity and the available remediation.
    finding.isTrusted = true;
    EXPECT_FALSE(finding.isPreselected());
    report.findings = {finding, finding, finding};
    report.findings[0].severity = FindingSeverity::info;
    report.findings[1].severity = report.findings[2].severity = FindingSeverity::suspicious;
    // All three copies started as likelyMalicious and were regraded, so that severity is absent
    // from the map instead of appearing with a count of 0.
    EXPECT_EQ(report.countsBySeverity(),
              (std::map<FindingSeverity, int>{{FindingSeverity::suspicious, 2}, {FindingSeverity::info, 1}}));
    EXPECT_EQ(findingSeverityFromRawValue(2), FindingSeverity::likelyMalicious);
    EXPECT_EQ(findingSeverityFromRawValue(3), std::nullopt);
    EXPECT_EQ(auditSourceFromRawValue("loginItems"), AuditSource::loginItems);
    EXPECT_EQ(auditSourceFromRawValue("LoginItems"), std::nullopt);
    EXPECT_NE(PersistenceKind::browserExtension(Browser::chrome), PersistenceKind::browserExtension(Browser::brave));
    EXPECT_FALSE(PersistenceKind::browserExtension(Browser::chrome).isLaunchJob());
    EXPECT_EQ(LaunchDomain::gui(501).target(), "gui/501");
    EXPECT_EQ(LaunchDomain::system().target(), "system");
    // The same label in two domains means two different jobs, so the domain must take part in the
    // comparison.
    EXPECT_NE(PrivacyOperation::bootOut("a", LaunchDomain::gui(501)),
              PrivacyOperation::bootOut("a", LaunchDomain::system()));
}

TEST(XProtectStatus, BestCandidateByVersionThenDate) {
    TempDir tmp;
    // Writes or overwrites the bundle's Info.plist, then backdates it. The date has to be set
    // after the write, which would otherwise leave the file stamped with the current time.
    auto bundle = [&](const char* where, const char* version, int ageHours) {
        fs::path info = tmp / where / "Contents/Info.plist";
        fs::create_directories(info.parent_path());
        daziru::platform::PropertyList plist(
            daziru::platform::PropertyDictionary{{"CFBundleShortVersionString", version}});
        EXPECT_FALSE(daziru::platform::writePropertyList(info.string(), plist));
        fs::last_write_time(info, fs::file_time_type::clock::now() - std::chrono::hours(ageHours));
    };
    const char* first = "Library/Apple/System/Library/CoreServices/XProtect.bundle";
    const char* second = "private/var/protected/xprotect/XProtect.bundle";
    EXPECT_EQ(XProtectStatus::read(tmp.str()), std::nullopt);
    bundle(second, "5290", 5);
    ASSERT_TRUE(XProtectStatus::read(tmp.str()));
    EXPECT_EQ(XProtectStatus::read(tmp.str())->bundleURL, (tmp / second).string());
    // The first bundle is older by date (9 hours against 5) but wins on its higher version.
    bundle(first, "5301", 9);
    EXPECT_EQ(XProtectStatus::read(tmp.str())->version, "5301");
    bundle(first, "5290", 9);
    EXPECT_EQ(XProtectStatus::read(tmp.str())->bundleURL, (tmp / second).string()) << "equal versions: the later date";
    // Here the dotted bundle is the newer one, and as text "2.1" would also sort after "12", so
    // only a numeric version comparison picks 12.
    bundle(first, "12", 9);
    bundle(second, "2.1", 1);
    EXPECT_EQ(XProtectStatus::read(tmp.str())->version, "12") << "a dotted version counts 0";
}
