/*
 * Turns engine values into the strings shown on screen. Simple enums index fixed tables, whose
 * entries are either text keys that go through key() or plain names used as they stand. Values
 * that carry more data, such as signatures, reasons and kinds, are put together by switches that
 * pick a text and fill in its arguments. Dates and sorting share one fixed locale, so both follow
 * the same language.
 */
#include "VuzavoVuzeraz/Protection/ProtectionText.h"

#include "VuzavoVuzeraz/Shell/ShownName.h"
#include "VuzavoVuzeraz/Shell/StartupFaultText.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QCollator>
#include <QDateTime>

#include <array>

namespace vuzavo::ProtectionText {

using namespace daziru::privacy;

namespace {

// For text keys only: the entries of browserNames and familyNames are finished words and bypass
// this step.
QString key(const char* k) { return text(QString::fromLatin1(k)); }

// Browser names in catalogue order; not localised.
constexpr std::array<const char*, 11> browserNames = {
    "Safari", "Google Chrome", "Chrome Beta", "Chrome Canary", "Brave",   "Microsoft Edge",
    "Arc",    "Vivaldi",       "Opera",       "Chromium",      "Firefox",
};
// Catches a browser added to or removed from kAllBrowsers without a change here. It compares sizes
// only, so the order of the names still has to follow the enum by hand.
static_assert(browserNames.size() == kAllBrowsers.size());

// This table and the ones below are read by the number of an enum value. Moving an entry, or an
// enumerator, shifts the texts without a compile error.
constexpr std::array<const char*, 8> categoryKeys = {
    "protection.catHistory",  "protection.catDownloads", "protection.catCookies",  "protection.catCache",
    "protection.catSiteData", "protection.catAutofill",  "protection.catSessions", "protection.catFavicons",
};
constexpr std::array<const char*, 4> traceKeys = {"protection.traceRecent", "protection.traceThumbnails",
                                                  "protection.traceFinder", "protection.traceShell"};
constexpr std::array<const char*, 7> sourceKeys = {
    "protection.srcUserAgents", "protection.srcGlobalAgents", "protection.srcDaemons",  "protection.srcLoginItems",
    "protection.srcExtensions", "protection.srcSafari",       "protection.srcProfiles",
};
constexpr std::array<const char*, 4> coverageKeys = {"protection.covChecked", "card.locked", "apps.admin",
                                                     "protection.covUnavailable"};
// In the order of Level: Level::suspicious is 2 and so reads the third entry,
// "protection.levelSuspicious".
constexpr std::array<const char*, 5> levelKeys = {"protection.levelClean", "protection.levelNote",
                                                  "protection.levelSuspicious", "protection.levelMalicious",
                                                  "protection.levelTrusted"};
constexpr std::array<const char*, 9> familyNames = {
    "VSearch", "Genieo", "Conduit", "Silver Sparrow", "OSX/Dok", "FruitFly", "OSX/Keydnap", "CookieMiner", "MacKeeper"};
// By FindingReason::Kind; the first (known adware) takes the family name.
constexpr std::array<const char*, 23> reasonKeys = {
    "protection.reasonKnown",      "protection.reasonFakeApple",   "protection.reasonUnsigned",
    "protection.reasonAdHoc",      "protection.reasonInvalid",     "protection.reasonNotNotarized",
    "protection.reasonMissing",    "protection.reasonUnresolved",  "protection.reasonTemporary",
    "protection.reasonShared",     "protection.reasonHidden",      "protection.reasonRandom",
    "protection.reasonLabel",      "protection.reasonInline",      "protection.reasonScript",
    "protection.reasonAllSites",   "protection.reasonPermissions", "protection.reasonNotStore",
    "protection.reasonAddon",      "protection.reasonProfile",     "protection.reasonMiner",
    "protection.reasonDownloader", "startup.notAnEntry",
};

// The index is not checked, so the highest enum value passed in must be below N. A new enumerator
// needs its table entry at the same time.
template <std::size_t N, class E>
const char* at(const std::array<const char*, N>& table, E value) {
    return table[static_cast<std::size_t>(value)];
}

} // namespace

QString title(Level level) { return key(at(levelKeys, level)); }

Level level(const PersistenceFinding& finding) {
    // Comes before the severity, so a trusted finding shows as trusted even when it is rated
    // likelyMalicious.
    if (finding.isTrusted) return Level::trusted;
    switch (finding.severity) {
    case FindingSeverity::likelyMalicious:
        return Level::malicious;
    case FindingSeverity::suspicious:
        return Level::suspicious;
    case FindingSeverity::info:
        break;
    }
    // Reached for info severity. The reasons split it: none gives clean, one or more gives note.
    return finding.reasons.empty() ? Level::clean : Level::note;
}

QString name(Browser browser) { return QString::fromLatin1(at(browserNames, browser)); }

QString name(const BrowserProfile& profile) {
    // An empty display name counts as none and falls through to the profile's identifier.
    if (profile.displayName && !profile.displayName->empty()) return QString::fromStdString(*profile.displayName);
    // Safari gets the default label whatever its profileID; other browsers get it for "Default"
    // alone. A profileID of "Profile 2" without a display name is shown as it is.
    if (profile.browser == Browser::safari || profile.profileID == "Default") return key("protection.profileDefault");
    return QString::fromStdString(profile.profileID);
}

QString title(PrivacyCategory category) { return key(at(categoryKeys, category)); }
QString title(TraceCategory category) { return key(at(traceKeys, category)); }

QString kind(const PersistenceKind& kind) {
    switch (kind.kind) {
    case PersistenceKind::Kind::userLaunchAgent:
        return key("protection.kindUserAgent");
    case PersistenceKind::Kind::globalLaunchAgent:
        return key("protection.kindGlobalAgent");
    case PersistenceKind::Kind::launchDaemon:
        return key("protection.kindDaemon");
    case PersistenceKind::Kind::browserExtension:
        return text(QStringLiteral("protection.kindExtension"), {name(kind.browser)});
    case PersistenceKind::Kind::safariExtension:
        // Passes Browser::safari itself, so kind.browser is read for browserExtension only.
        return text(QStringLiteral("protection.kindExtension"), {name(Browser::safari)});
    case PersistenceKind::Kind::configurationProfile:
        return key("protection.kindProfile");
    }
    // The switch has no default label, which lets a compiler warn when an enumerator has no case.
    // A value outside the cases gives an empty string.
    return {};
}

QString source(AuditSource source) { return key(at(sourceKeys, source)); }
QString coverage(CoverageStatus status) { return key(at(coverageKeys, status)); }

std::optional<SignatureText> signature(const std::optional<SignatureAssessment>& assessment) {
    if (!assessment) return std::nullopt;
    using K = SignatureAssessment::Signer::Kind;
    const char* first = nullptr;
    // Stays false for adHoc, unsigned_ and invalid, which still produce a text. The caller gets
    // both and can tell a named signer from a doubtful one.
    bool trusted = false;
    switch (assessment->signer.kind) {
    case K::apple:
        first = "protection.signApple", trusted = true;
        break;
    case K::appStore:
        first = "protection.signStore", trusted = true;
        break;
    case K::developerID:
        first = "protection.signDeveloper", trusted = true;
        break;
    case K::otherCertificate:
        first = "protection.signOther", trusted = true;
        break;
    case K::adHoc:
        first = "protection.signAdHoc";
        break;
    case K::unsigned_:
        first = "protection.signNone";
        break;
    case K::invalid:
        first = "protection.signInvalid";
        break;
    case K::missing:
    case K::unknown:
        // Leaving here means that first is set for every kind that goes on past the switch, so
        // key(first) never gets a null pointer.
        return std::nullopt;
    }
    QStringList parts{key(first)};
    if (assessment->teamIdentifier) {
        parts << text(QStringLiteral("protection.signTeam"), {QString::fromStdString(*assessment->teamIdentifier)});
    }
    // notarized has three states: unset adds no part, while true and false each add their own
    // text. A developerID signer with a team and notarized false yields three parts: signer, team,
    // not notarized.
    if (assessment->signer.kind == K::developerID && assessment->signer.notarized) {
        parts << key(*assessment->signer.notarized ? "protection.signNotarized" : "protection.signNotNotarized");
    }
    return SignatureText{parts.join(QStringLiteral(" \u00B7 ")), trusted};
}

QString familyName(AdwareFamily family) { return QString::fromLatin1(at(familyNames, family)); }

QString reason(const FindingReason& reason) {
    // family is read for this kind only, and fault for notAnEntry only. Both need an argument that
    // the plain table lookup at the end can't supply.
    if (reason.kind == FindingReason::Kind::knownAdware) {
        return text(QStringLiteral("protection.reasonKnown"), {familyName(reason.family)});
    }
    if (reason.kind == FindingReason::Kind::notAnEntry) {
        return startupNotAnEntryText(reason.fault);
    }
    return key(at(reasonKeys, reason.kind));
}

QString itemName(const PersistenceItem& item) {
    // An empty name is treated like a missing one, so the row falls back to the identifier.
    return shownName(item.name && !item.name->empty() ? *item.name : item.identifier);
}

std::optional<QString> count(const std::optional<ItemCount>& count) {
    if (!count) return std::nullopt;
    // Units other than records are worded as files.
    return countText(
        QString::fromLatin1(count->unit == ItemCount::Unit::records ? "protection.entries" : "protection.files"),
        count->value);
}

// What is counted depends on the group: recentItems counts its items, quickLookThumbnails takes
// the number passed in, and the other two add up the entries inside their items.
std::int64_t countValue(const TraceReport& report, std::int64_t files) {
    switch (report.category) {
    case TraceCategory::recentItems:
        return static_cast<std::int64_t>(report.items.size());
    case TraceCategory::quickLookThumbnails:
        return files;
    case TraceCategory::finderRecentFolders:
    case TraceCategory::shellHistory:
        break;
    }
    std::int64_t sum = 0;
    // An item without an entryCount adds 0, so counts of 12, none and 5 give 17.
    for (const TraceItem& item : report.items) sum += item.entryCount.value_or(0);
    return sum;
}

QString count(const TraceReport& report, std::int64_t files) {
    // In the order of TraceCategory. Each word has to fit what countValue() counts for that group,
    // so change the two together.
    constexpr std::array<const char*, 4> keys = {"protection.lists", "protection.files", "protection.folders",
                                                 "protection.commands"};
    return countText(QString::fromLatin1(at(keys, report.category)), countValue(report, files));
}

// Fixed rather than taken from the system, so month names and sort order are the same on each
// machine.
QLocale locale() { return QLocale(QStringLiteral("en")); }

QString date(double secondsSince1970) {
    // Qt counts in milliseconds, so 1.5 seconds becomes 1500. The result is in local time, so 0
    // shows as Jan 1, 1970 in UTC but as Dec 31, 1969 west of it.
    QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(secondsSince1970 * 1000.0));
    return locale().toString(when.date(), QStringLiteral("MMM d, yyyy")); // medium style, no time
}

std::optional<Browser> browser(std::string_view bundleIdentifier) {
    for (Browser candidate : kAllBrowsers) {
        for (std::string_view identifier : bundleIdentifiers(candidate)) {
            // The match is exact, case included. A browser may have several identifiers, and the
            // first browser in kAllBrowsers with a match wins.
            if (identifier == bundleIdentifier) return candidate;
        }
    }
    return std::nullopt;
}

int compare(const QString& a, const QString& b) {
    // One collator per thread, built on that thread's first call: a QCollator must not be used by
    // several threads at once, and building one per comparison would slow down sorting.
    static thread_local QCollator collator = [] {
        QCollator made(locale());
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    // Negative, zero or positive, as a sort expects. Zero doesn't mean identical, since texts that
    // differ only in case can compare equal.
    return collator.compare(a, b);
}

} // namespace vuzavo::ProtectionText
