#pragma once

#include "DaziruPlatform/Expected.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace daziru::clutter {

// 64 lowercase hexadecimal digits of a SHA-256 digest, and the bytes the read calls returned.
struct FileFingerprint {
    std::string hash;
    std::int64_t bytesRead = 0;
    bool operator==(const FileFingerprint&) const = default;
};

// A 128-bit XXH3 value: cheap to compute and only ever used to find candidates, which are then
// compared byte for byte; nothing is reported as equal on this value alone.
struct QuickDigest {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const QuickDigest&) const = default;
};

struct QuickFingerprint {
    QuickDigest digest;
    std::int64_t bytesRead = 0;
    bool operator==(const QuickFingerprint&) const = default;
};

// The physical file a caller listed: the hash is refused (ESTALE) when the path now names another
// file, or a file of another length, so nothing changed since the listing is ever compared.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t fileID = 0;
    std::int64_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file to compare: its path and the physical file it must still be.
struct ContentFile {
    std::string path;
    FileIdentity identity;
};

// Files found equal byte for byte (indices into the list compared) and the fingerprint of their
// content in the form edgeHash or fullHash would give it.
struct ContentMatch {
    std::vector<std::size_t> members;
    std::string fingerprint;
    bool operator==(const ContentMatch&) const = default;
};

// Content fingerprints for the duplicate finder. Files are opened without following a final
// link (a link fails with ELOOP), without updating their access time where the system permits
// (hashing must not make old files look recently used), and what was read is dropped from the
// file cache again, so a search over many files does not push out the user's working set.
// Errors are POSIX error numbers. One hasher per thread: it keeps its digest states, aligned read
// buffers and the folder it opened last between calls, so files read in path order are opened
// relative to their folder instead of walking the whole path each time.
class FileHasher {
public:
    static constexpr std::size_t kFullReadSize = 1 << 20;

    FileHasher();
    ~FileHasher();
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    // SHA-256 over the first sampleSize bytes and, when the file is longer, the last sampleSize
    // bytes (starting no earlier than sampleSize, so the regions never overlap and a file of at
    // most twice the sample is covered once), followed by `size` as 8 bytes little-endian. The
    // same content thus gets another fingerprint than fullHash, and files of different lengths
    // never match. At most two positioned reads; no retry.
    platform::Expected<FileFingerprint, int> edgeHash(const std::string& path, std::int64_t size,
                                                      std::int64_t sampleSize,
                                                      const std::optional<FileIdentity>& expected = std::nullopt);

    // Plain SHA-256 of the whole content, read sequentially in 1 MiB pieces. Stop is checked
    // before every read and ends the call with platform::CancellationError. Also refused
    // (ESTALE) when the file's length or modification time changed while it was read.
    platform::Expected<FileFingerprint, int> fullHash(const std::string& path, std::stop_token stop = {},
                                                      const std::optional<FileIdentity>& expected = std::nullopt);

    // The edge regions as above, or the whole file in one read when it is at most twice the sample,
    // as XXH3-128. The length is not digested: quick values are compared among files of one length.
    // Without `expected` the file's status is not read at all (one call less per file): for
    // callers that confirm what they found with matchContent, which checks it.
    platform::Expected<QuickFingerprint, int> quickEdgeHash(const std::string& path, std::int64_t size,
                                                            std::int64_t sampleSize,
                                                            const std::optional<FileIdentity>& expected = std::nullopt);

    // XXH3-128 of the whole content, read and checked as fullHash reads it.
    platform::Expected<QuickFingerprint, int> quickFullHash(const std::string& path, std::stop_token stop = {},
                                                            const std::optional<FileIdentity>& expected = std::nullopt);

    // Splits files of one length `size` into sets of byte-for-byte equal content. A file that
    // cannot be read, is not the listed one or changes while it is read drops out; sets of one
    // are left out. Each set carries the edge fingerprint of its content when `size` is at most
    // twice `sampleSize`, else the full SHA-256. Adds the bytes read to `bytesRead`. Stop is
    // checked before every file and every 1 MiB and ends the call with platform::CancellationError.
    std::vector<ContentMatch> matchContent(const std::vector<ContentFile>& files, std::int64_t size,
                                           std::int64_t sampleSize, std::stop_token stop, std::int64_t& bytesRead);

    // Every quick value becomes `digest` while set (tests: files that collide but differ).
    static void forceQuickDigest(std::optional<QuickDigest> digest);

    static std::string hex(std::span<const unsigned char> digest);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace daziru::clutter
