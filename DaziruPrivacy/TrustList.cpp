/*
 * Remembers which persistence items were accepted, and recognises one only while a fresh
 * fingerprint equals the stored one. trust stores a SHA-256 fingerprint under the item's id,
 * trusts computes it again and compares, and apply uses that answer to lower the severity of
 * matching findings. The entries map is the state they all share. It travels to and from the user
 * defaults as JSON, so a change made by trust or revoke is kept for later only once save is called
 * with the list.
 */
#include "DaziruPrivacy/TrustList.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/UserDefaults.h"
#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Support.h"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>

namespace daziru::privacy {

namespace {

// Lets the smart pointer free the OpenSSL context on each way out of fingerprint, including the
// early returns.
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

// Feeds a whole file, mapped when it can be; false when it cannot be read.
bool feedFile(EVP_MD_CTX* digest, const std::string& path) {
    platform::FileDescriptor file(platform::openLeavingAccessTime(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // A mapping of length 0 is an error, so an empty file goes to the read loop, which ends at
    // once, adds nothing and reports success.
    if (info.st_size > 0) {
        void* mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (mapped != MAP_FAILED) {
            EVP_DigestUpdate(digest, mapped, static_cast<std::size_t>(info.st_size));
            ::munmap(mapped, static_cast<std::size_t>(info.st_size));
            return true;
        }
    }
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got == 0) return true;
        // Earlier chunks may already be in the digest by now, so after false the caller must
        // discard the context it passed in.
        if (got < 0) return false;
        EVP_DigestUpdate(digest, buffer.data(), static_cast<std::size_t>(got));
    }
}

// Joins the sorted names with line feeds, so entries "b" and "a" give "a\nb". The sorting matters
// because readdir has no fixed order, and the same folder must give the same fingerprint each
// time.
std::string entryNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* directory = platform::openFolderLeavingAccessTime(folder)) {
        while (const dirent* entry = ::readdir(directory)) {
            std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(directory);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += '\n';
        text += names[i];
    }
    return text;
}

} // namespace

// Hashes the item's identifier, then what its program, or failing that its source, holds. A file
// contributes its bytes; a folder contributes one metadata file or, without a readable one, its
// entry names. The order and choice of these inputs define the stored values: changing them makes
// existing entries stop matching. Absent when there is no path, or the path cannot be examined or
// its file read.
std::optional<std::string> TrustList::fingerprint(const PersistenceItem& item) {
    const std::optional<std::string>& path = item.programURL ? item.programURL : item.sourceURL;
    if (!path) return std::nullopt;
    struct stat info {};
    // stat follows links, so a linked program is judged by the file or folder it leads to.
    if (::stat(path->c_str(), &info) != 0) return std::nullopt;
    Digest digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    EVP_DigestUpdate(digest.get(), item.identifier.data(), item.identifier.size());
    if (S_ISDIR(info.st_mode)) {
        bool fed = false;
        for (const char* metadata : {"Contents/Info.plist", "manifest.json"}) {
            std::string file = joinPath(*path, metadata);
            if (!FileUtilities::exists(file)) continue;
            // The first that exists decides; when it cannot be read the listing stands in.
            Digest attempt(EVP_MD_CTX_new());
            // The file is fed to a copy that already includes the identifier. If reading fails
            // halfway, the copy is dropped and the original digest, free of partial content, goes
            // on to take the entry names.
            if (attempt && EVP_MD_CTX_copy_ex(attempt.get(), digest.get()) == 1 && feedFile(attempt.get(), file)) {
                digest = std::move(attempt);
                fed = true;
            }
            break;
        }
        if (!fed) {
            std::string names = entryNames(*path);
            EVP_DigestUpdate(digest.get(), names.data(), names.size());
        }
    } else if (!feedFile(digest.get(), *path)) {
        return std::nullopt;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.get(), bytes.data(), &length) != 1) return std::nullopt;
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        std::array<char, 3> pair{};
        // Two digits for each byte keep the leading zero, so 10 becomes "0a"; the third char holds
        // the terminator. The 32 bytes of SHA-256 give 64 characters.
        std::snprintf(pair.data(), pair.size(), "%02x", bytes[i]);
        hex += pair.data();
    }
    return hex;
}

bool TrustList::trusts(const PersistenceItem& item) const {
    auto stored = entries.find(item.id);
    if (stored == entries.end()) return false;
    auto current = fingerprint(item);
    // An item that can no longer be fingerprinted counts as not trusted, even though its entry
    // stays in the list.
    return current && *current == stored->second;
}

// Replaces an earlier fingerprint of the same id, which is how a changed item is accepted again.
// When no fingerprint can be made, the list stays as it was.
bool TrustList::trust(const PersistenceItem& item) {
    auto current = fingerprint(item);
    if (!current) return false;
    entries[item.id] = *current;
    return true;
}

void TrustList::revoke(const PersistenceItem& item) { entries.erase(item.id); }

// Works on a copy, so the caller's report keeps its original severities and can be applied again
// after trust or revoke. Findings without a matching fingerprint pass through unchanged.
ProtectionReport TrustList::apply(const ProtectionReport& report) const {
    ProtectionReport result = report;
    if (!entries.empty()) {
        for (PersistenceFinding& finding : result.findings) {
            if (entries.count(finding.item.id) && trusts(finding.item)) {
                finding.severity = FindingSeverity::info;
                finding.isTrusted = true;
            }
        }
    }
    // Sorting comes after the severities are lowered, so a trusted finding takes the place of its
    // new severity. The stable sort keeps findings of equal severity in the order they came in.
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [](const PersistenceFinding& a, const PersistenceFinding& b) { return a.severity > b.severity; });
    return result;
}

nlohmann::json TrustList::toJSON() const { return nlohmann::json{{"entries", entries}}; }

std::optional<TrustList> TrustList::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto found = json.find("entries");
    if (found == json.end() || !found->is_object()) return std::nullopt;
    TrustList list;
    for (const auto& [id, value] : found->items()) {
        // One value that is not a string rejects the whole document, so a list is never loaded in
        // part.
        if (!value.is_string()) return std::nullopt;
        list.entries[id] = value.get<std::string>();
    }
    return list;
}

TrustList UserDefaultsTrustListStorage::load() const {
    auto stored = platform::standardDefaults().value(key);
    if (!stored) return {};
    // Stored data of the wrong shape gives an empty list, the same as nothing stored: no item is
    // trusted until it is accepted again.
    return TrustList::fromJSON(*stored).value_or(TrustList{});
}

// Writes the complete list under the key, so entries missing from this list are gone from the
// stored one too.
void UserDefaultsTrustListStorage::save(const TrustList& list) {
    platform::standardDefaults().setValue(key, list.toJSON());
}

} // namespace daziru::privacy
