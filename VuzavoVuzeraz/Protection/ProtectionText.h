#pragma once

#include "DaziruPrivacy/CodeSignature.h"
#include "DaziruPrivacy/Models.h"
#include "DaziruPrivacy/Persistence.h"
#include "DaziruPrivacy/TraceScanner.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vuzavo {

// The one table of words the Protection module shows for engine values, so that the model's
// plan lines, titles and sort orders and every view name things alike. Stateless; any thread.
namespace ProtectionText {

// How a finding is shown.
enum class Level { clean = 0, note = 1, suspicious = 2, malicious = 3, trusted = 4 };
QString title(Level level);
Level level(const daziru::privacy::PersistenceFinding& finding);

// Plain, not localised.
QString name(daziru::privacy::Browser browser);
QString name(const daziru::privacy::BrowserProfile& profile);
QString title(daziru::privacy::PrivacyCategory category);
QString title(daziru::privacy::TraceCategory category);
QString kind(const daziru::privacy::PersistenceKind& kind);
QString source(daziru::privacy::AuditSource source);
QString coverage(daziru::privacy::CoverageStatus status);

struct SignatureText {
    QString text;
    bool trusted = false;
    bool operator==(const SignatureText&) const = default;
};
// None for no assessment, a missing program or (on Linux) a signature nobody can check.
std::optional<SignatureText> signature(const std::optional<daziru::privacy::SignatureAssessment>& assessment);
QString reason(const daziru::privacy::FindingReason& reason);
// An item's name, else its identifier (a unit's or entry's file name, any bytes), as lists show
// it: what is not printable written out.
QString itemName(const daziru::privacy::PersistenceItem& item);
QString familyName(daziru::privacy::AdwareFamily family);

std::optional<QString> count(const std::optional<daziru::privacy::ItemCount>& count);
// The count of a trace group; the thumbnail group shows the given file count.
QString count(const daziru::privacy::TraceReport& report, std::int64_t files);
// The number `count(report, files)` shows.
std::int64_t countValue(const daziru::privacy::TraceReport& report, std::int64_t files);
// A date (seconds since 1970) in medium style without time.
QString date(double secondsSince1970);
QLocale locale();

std::optional<daziru::privacy::Browser> browser(std::string_view bundleIdentifier);

// Case-insensitive order of display texts in the display locale.
int compare(const QString& a, const QString& b);

} // namespace ProtectionText

} // namespace vuzavo
