#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace daziru::privacy {

// How a program or bundle is signed. Linux has no code signatures to check: a program that
// exists grades `unknown` there (neither trusted nor untrusted), and the persistence audit judges
// it by location, label and the adware rules.
struct SignatureAssessment {
    struct Signer {
        enum class Kind { apple, appStore, developerID, otherCertificate, adHoc, unsigned_, invalid, missing, unknown };
        Kind kind = Kind::unknown;
        std::optional<bool> notarized; // developerID only
        std::int32_t status = 0;       // invalid only: the verification's result code

        static Signer of(Kind kind) { return {kind, std::nullopt, 0}; }
        static Signer developerID(std::optional<bool> notarized) { return {Kind::developerID, notarized, 0}; }
        static Signer invalid(std::int32_t status) { return {Kind::invalid, std::nullopt, status}; }
        bool operator==(const Signer&) const = default;
    };

    Signer signer;
    std::optional<std::string> teamIdentifier;

    bool operator==(const SignatureAssessment&) const = default;

    // An invalid, ad hoc or missing signature.
    bool isUntrusted() const {
        return signer.kind == Signer::Kind::invalid || signer.kind == Signer::Kind::adHoc ||
               signer.kind == Signer::Kind::unsigned_;
    }
};

class CodeSignatureProbe {
public:
    virtual ~CodeSignatureProbe() = default;
    virtual SignatureAssessment assess(const std::string& path) const = 0;
};

// `missing` when nothing exists at the path, otherwise `unknown`.
class LiveCodeSignatureProbe : public CodeSignatureProbe {
public:
    SignatureAssessment assess(const std::string& path) const override;
};

} // namespace daziru::privacy
