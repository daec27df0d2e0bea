/*
 * Grades a path by existence alone and leaves the team identifier absent, since no signature is
 * read.
 */
#include "DaziruPrivacy/CodeSignature.h"

#include "DaziruPrivacy/Support.h"

namespace daziru::privacy {

SignatureAssessment LiveCodeSignatureProbe::assess(const std::string& path) const {
    using Kind = SignatureAssessment::Signer::Kind;
    return {SignatureAssessment::Signer::of(FileUtilities::exists(path) ? Kind::unknown : Kind::missing), std::nullopt};
}

} // namespace daziru::privacy
