#pragma once

#include "DaziruPrivacy/Persistence.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>

namespace daziru::privacy {

// The persistence items the user trusts, each with a SHA-256 fingerprint of what it runs or is
// defined by when it was trusted; an item that changes loses its trust by itself.
struct TrustList {
    std::map<std::string, std::string> entries; // item id -> 64 lowercase hex digits
    bool operator==(const TrustList&) const = default;

    // The item's current fingerprint: its identifier and its program (else its source) file, or
    // for a folder its "Contents/Info.plist" or "manifest.json", else its sorted entry names.
    static std::optional<std::string> fingerprint(const PersistenceItem& item);

    bool trusts(const PersistenceItem& item) const;
    bool trust(const PersistenceItem& item);
    void revoke(const PersistenceItem& item);
    // Still-matching findings become trusted and informational; findings re-sorted by severity.
    ProtectionReport apply(const ProtectionReport& report) const;

    // {"entries": {id: fingerprint, ...}}
    nlohmann::json toJSON() const;
    static std::optional<TrustList> fromJSON(const nlohmann::json& json);
};

class TrustListStorage {
public:
    virtual ~TrustListStorage() = default;
    virtual TrustList load() const = 0;
    virtual void save(const TrustList& list) = 0;
};

// Keeps the list in the standard user defaults under the key ("TrustList", or "TrustList.fixture"
// under a fixture home) as a JSON object; what cannot be read as a list loads as an empty one.
class UserDefaultsTrustListStorage : public TrustListStorage {
public:
    explicit UserDefaultsTrustListStorage(std::string key) : key(std::move(key)) {}
    TrustList load() const override;
    void save(const TrustList& list) override;
    std::string key;
};

} // namespace daziru::privacy
