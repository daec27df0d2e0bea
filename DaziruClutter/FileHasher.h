#pragma once

#include "DaziruPlatform/Expected.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace daziru::clutter {

// 64 lowercase hexadecimal digits of a SHA-256 digest, and the bytes the read calls returned.
struct FileFingerprint {
    std::string hash;
    std::int64_t bytesRead = 0;
    bool operator==(const FileFingerprint&) const = default;
};

// The physical file a caller listed: the hash is refused (ESTALE) when the path now names another
// file, or a file of another length, so nothing changed since the listing is ever compared.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t fileID = 0;
    std::int64_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Content fingerprints for the duplicate finder. Files are opened without following a final
// link (a link fails with ELOOP), without updating their access time where the system permits
// (hashing must not make old files look recently used), and what was read is dropped from the
// file cache again, so a search over many files does not push out the user's working set.
// Errors are POSIX error numbers. One hasher per thread: it keeps its digest state and an
// aligned read buffer between calls.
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

    static std::string hex(std::span<const unsigned char> digest);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace daziru::clutter
