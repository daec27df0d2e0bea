/*
 * Finds the application packed in a zip archive and its bundle identifier without unpacking the
 * archive. inspect locates the end record in the file's tail, loads the central directory it
 * points to and walks its entries until one is a bundle's own Info.plist; readEntry then fetches
 * that entry and bundleIdentifier parses it. Trouble up to and including the directory is returned
 * as an Error, while trouble with the Info.plist itself only leaves the identifier empty. Sizes
 * and offsets come from the archive, so each is checked against a limit or the file before it
 * drives an allocation or an index.
 */
#include "DaziruClutter/ZipAppInspector.h"

#include "DaziruClutter/UnicodeText.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

namespace daziru::clutter {

namespace {

using Bytes = std::vector<std::uint8_t>;
using ErrorKind = ZipAppInspector::ErrorKind;
using platform::unexpected;

constexpr std::array<std::string_view, 6> kErrorNames = {"unreadable",        "notZip",  "zip64",
                                                         "directoryTooLarge", "corrupt", "noApplication"};

// Zip numbers are stored least significant byte first, so this signature stands in the file as the
// bytes 50 4B 05 06.
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
// These are the fixed parts of the two headers; the name and other fields of variable length
// follow them.
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kEncryptedFlag = 1;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// Callers check that the bytes are there.
std::uint16_t le16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Each byte is widened to 32 bits before shifting, because shifting a promoted int by 24 could
// reach its sign bit.
std::uint32_t le32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

ZipAppInspector::Error failure(ErrorKind kind, std::string message) { return {kind, std::move(message)}; }

// Reads up to length bytes at the offset; fewer only at the end of the file. Nothing on failure.
std::optional<Bytes> readAt(int fd, std::uint64_t offset, std::size_t length) {
    // The whole length is allocated before anything is read, so callers must bound it first. A
    // short result is not a failure here; a caller that needs every byte compares the size.
    Bytes bytes(length);
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Raw DEFLATE into exactly the declared size; a stream that ends early, runs longer or is
// broken gives nothing, so a lying size can never make it allocate more.
std::optional<Bytes> inflateRaw(const Bytes& input, std::size_t outputSize) {
    Bytes output(outputSize);
    z_stream stream{};
    // Negative window bits tell zlib to expect bare DEFLATE data, as zip entries hold it, with no
    // zlib header or checksum around it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    // Z_FINISH asks for the whole stream in one call, which works because all the input and the
    // full output buffer are already there.
    int status = inflate(&stream, Z_FINISH);
    // The count is taken before inflateEnd releases the stream's state.
    std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != outputSize) return std::nullopt;
    return output;
}

// Filled from the central directory, whose 32-bit offset and sizes are widened so that later sums
// can't wrap.
struct EntryLocation {
    std::uint64_t localOffset = 0;
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
};

// The data of one entry, found through its local header.
std::optional<Bytes> readEntry(int fd, const EntryLocation& entry) {
    if (entry.compressedSize < 1 || entry.uncompressedSize < 1) return std::nullopt;
    // The local header has name and extra lengths of its own, which needn't equal the directory's,
    // so it is read to find where the data starts. With the header at 1000, a name of 29 bytes and
    // 20 extra bytes, the data begins at 1000 + 30 + 29 + 20 = 1079.
    auto header = readAt(fd, entry.localOffset, kLocalHeaderSize);
    if (!header || header->size() < kLocalHeaderSize || le32(*header, 0) != kLocalSignature) return std::nullopt;
    // The local header's own sizes may be zero (written after the data); the directory's count.
    std::uint64_t start = entry.localOffset + kLocalHeaderSize + le16(*header, 26) + le16(*header, 28);
    auto data = readAt(fd, start, static_cast<std::size_t>(entry.compressedSize));
    if (!data || data->size() != entry.compressedSize) return std::nullopt;
    if (entry.method == kStored) return data;
    // Any method but stored is taken for DEFLATE, so the caller must have let only those two
    // through, as inspect does.
    return inflateRaw(*data, static_cast<std::size_t>(entry.uncompressedSize));
}

// Empty when the entry can't be read, isn't a property list or has no dictionary at its top;
// inspect still reports the application's name then.
std::optional<std::string> bundleIdentifier(int fd, const EntryLocation& entry) {
    auto bytes = readEntry(fd, entry);
    if (!bytes) return std::nullopt;
    auto list =
        platform::parsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!list || !list->dictionary()) return std::nullopt;
    return list->stringAt("CFBundleIdentifier");
}

} // namespace

std::string_view rawValue(ZipAppInspector::ErrorKind kind) { return platform::enumName(kErrorNames, kind); }

// The result is the first bundle in directory order with a usable Info.plist entry, otherwise the
// first application name seen, without an identifier.
platform::Expected<ZipAppInspector::AppInfo, ZipAppInspector::Error>
ZipAppInspector::inspect(const std::string& zipPath) {
    // Not blocking on open keeps a pipe that carries an archive's name from hanging the review;
    // the review reads archives whose last use it reports.
    platform::FileDescriptor file(platform::openKeepingAccessTime(
        zipPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
    if (!file) return unexpected(failure(ErrorKind::unreadable, zipPath + ": " + platform::errnoText(errno)));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return unexpected(failure(ErrorKind::unreadable, zipPath + ": " + platform::errnoText(errno)));
    }
    // Because the open doesn't wait, a pipe can get as far as this check, which turns it away
    // before anything is read.
    if (!S_ISREG(status.st_mode)) return unexpected(failure(ErrorKind::unreadable, zipPath + ": not a regular file"));
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    if (fileSize < static_cast<std::uint64_t>(kEndRecordSize)) {
        return unexpected(failure(ErrorKind::notZip, zipPath + ": too short for a zip archive"));
    }

    // A comment of varying length may follow the end record, so its place isn't fixed and it has
    // to be searched for in the tail.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kMaximumTailSize);
    auto tail = readAt(file.get(), fileSize - tailSize, static_cast<std::size_t>(tailSize));
    if (!tail) return unexpected(failure(ErrorKind::unreadable, zipPath + ": " + platform::errnoText(errno)));
    // The search below subtracts kEndRecordSize from this unsigned size, which would wrap if the
    // tail were shorter.
    if (tail->size() < static_cast<std::size_t>(kEndRecordSize)) {
        return unexpected(failure(ErrorKind::unreadable, zipPath + ": the file shrank while being read"));
    }
    std::optional<std::size_t> end;
    // The search runs backwards and takes the match nearest the end, starting at the last place
    // where a whole record still fits. With a tail of exactly kEndRecordSize bytes, at starts at
    // 1, is 0 in the body, and the loop then stops.
    for (std::size_t at = tail->size() - kEndRecordSize + 1; at-- > 0;) {
        if (le32(*tail, at) == kEndSignature) {
            end = at;
            break;
        }
    }
    if (!end) return unexpected(failure(ErrorKind::notZip, zipPath + ": no end of central directory record"));
    const std::uint64_t directorySize = le32(*tail, *end + 12);
    const std::uint64_t directoryOffset = le32(*tail, *end + 16);
    // An offset of all ones is the format's mark that the real value is in a zip64 record.
    if (directoryOffset == 0xFFFFFFFFu) {
        return unexpected(failure(ErrorKind::zip64, zipPath + ": a zip64 archive is not read"));
    }
    // This comes before the read because readAt allocates the full size asked for.
    if (directorySize >= static_cast<std::uint64_t>(kMaximumDirectorySize)) {
        return unexpected(failure(ErrorKind::directoryTooLarge, zipPath + ": the central directory is too large"));
    }
    // Both values fit in 32 bits, so the 64-bit sum can't wrap. In a file of 1000 bytes, offset
    // 900 with size 80 passes, while size 120 reaches 1020 and is refused.
    if (directoryOffset + directorySize > fileSize) {
        return unexpected(failure(ErrorKind::corrupt, zipPath + ": the central directory lies past the end"));
    }

    auto directory = readAt(file.get(), directoryOffset, static_cast<std::size_t>(directorySize));
    if (!directory) return unexpected(failure(ErrorKind::unreadable, zipPath + ": " + platform::errnoText(errno)));
    const Bytes& dir = *directory;

    std::optional<std::string> firstName;
    std::size_t position = 0;
    // position never exceeds dir.size(), so the subtraction can't wrap. The walk ends quietly at
    // the first place without a full header or the right signature.
    while (dir.size() - position >= kCentralHeaderSize && le32(dir, position) == kCentralSignature) {
        const std::uint16_t flags = le16(dir, position + 8);
        EntryLocation entry;
        entry.method = le16(dir, position + 10);
        entry.compressedSize = le32(dir, position + 20);
        entry.uncompressedSize = le32(dir, position + 24);
        const std::size_t nameLength = le16(dir, position + 28);
        const std::size_t extraLength = le16(dir, position + 30);
        const std::size_t commentLength = le16(dir, position + 32);
        entry.localOffset = le32(dir, position + 42);
        if (nameLength > dir.size() - position - kCentralHeaderSize) {
            return unexpected(failure(ErrorKind::corrupt, zipPath + ": an entry name runs past the directory"));
        }
        const std::string name = sanitizedUtf8(
            std::string_view(reinterpret_cast<const char*>(dir.data() + position + kCentralHeaderSize), nameLength));
        position += kCentralHeaderSize + nameLength + extraLength + commentLength;
        // Only the name was checked, so the extra and comment lengths can carry position past the
        // end; holding it to the size keeps the loop's subtraction valid.
        if (position > dir.size()) position = dir.size();

        // The first ".app/" marks the outermost bundle, so a helper application inside another is
        // not taken for the main one. For "Tools/Foo.app/Contents/Info.plist" marker is 9, appName
        // becomes "Foo" and the rest from 14 on is "Contents/Info.plist".
        const std::size_t marker = name.find(".app/");
        if (marker == std::string::npos) continue;
        const std::string_view bundle = std::string_view(name).substr(0, marker);
        if (bundle.starts_with("__MACOSX")) continue; // resource-fork copies
        const std::size_t slash = bundle.rfind('/');
        const std::string appName(slash == std::string_view::npos ? bundle : bundle.substr(slash + 1));
        // Kept as the fallback; a later bundle with a usable Info.plist still takes precedence
        // over this name.
        if (!firstName) firstName = appName;
        if (std::string_view(name).substr(marker + 5) != "Contents/Info.plist") continue;
        const bool readable = entry.compressedSize <= static_cast<std::uint64_t>(kMaximumInfoSize) &&
                              entry.uncompressedSize <= static_cast<std::uint64_t>(kMaximumInfoSize) &&
                              (entry.method == kStored || entry.method == kDeflated);
        // An oversized entry or one of another method is passed over as if absent; an encrypted
        // one is this bundle's Info.plist all the same, just unreadable.
        if (!readable) continue;
        if (flags & kEncryptedFlag) return AppInfo{appName, std::nullopt};
        // The walk ends here even when no identifier can be read; later bundles are not tried.
        return AppInfo{appName, bundleIdentifier(file.get(), entry)};
    }
    if (firstName) return AppInfo{*firstName, std::nullopt};
    return unexpected(failure(ErrorKind::noApplication, zipPath + ": no application inside"));
}

// Folds every error into an empty result; a caller that needs the reason calls inspect.
std::optional<ZipAppInspector::AppInfo> ZipAppInspector::app(const std::string& zipPath) {
    auto found = inspect(zipPath);
    if (!found) return std::nullopt;
    return std::move(found).value();
}

} // namespace daziru::clutter
