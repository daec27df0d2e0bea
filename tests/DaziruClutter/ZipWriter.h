#pragma once

// A small zip writer for tests, so archives (sound or broken on purpose) need no outside tool.
// zlib reaches the test program through the clutter library's own link.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::test {

inline void putLE(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void patchLE(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Raw DEFLATE (no zlib header), as zip entries hold it.
inline std::string deflateRaw(std::string_view data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct ZipEntry {
    std::string name;
    std::string data;
    std::uint16_t method = 8; // 0 stored, 8 deflated; others are written stored under that number
    std::uint16_t flags = 0;
    // What the central directory claims, when it should lie.
    std::optional<std::uint32_t> compressedSize;
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint32_t> localOffset;
};

inline std::string zipArchive(const std::vector<ZipEntry>& entries, std::string_view comment = {}) {
    std::string out;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string packed = entry.method == 8 ? deflateRaw(entry.data) : entry.data;
        const auto crc =
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
        const auto offset = static_cast<std::uint32_t>(out.size());
        putLE(out, 0x04034B50, 4);
        putLE(out, 20, 2);
        putLE(out, entry.flags, 2);
        putLE(out, entry.method, 2);
        putLE(out, 0, 4); // time and date
        putLE(out, crc, 4);
        putLE(out, packed.size(), 4);
        putLE(out, entry.data.size(), 4);
        putLE(out, entry.name.size(), 2);
        putLE(out, 4, 2);
        out += entry.name;
        out += std::string("\xFE\xCA\0\0", 4); // an extra field, so its length counts
        out += packed;

        putLE(directory, 0x02014B50, 4);
        putLE(directory, 0x031E, 2);
        putLE(directory, 20, 2);
        putLE(directory, entry.flags, 2);
        putLE(directory, entry.method, 2);
        putLE(directory, 0, 4);
        putLE(directory, crc, 4);
        putLE(directory, entry.compressedSize.value_or(static_cast<std::uint32_t>(packed.size())), 4);
        putLE(directory, entry.uncompressedSize.value_or(static_cast<std::uint32_t>(entry.data.size())), 4);
        putLE(directory, entry.name.size(), 2);
        putLE(directory, 0, 2); // extra
        putLE(directory, 3, 2); // comment
        putLE(directory, 0, 2);
        putLE(directory, 0, 2);
        putLE(directory, 0, 4);
        putLE(directory, entry.localOffset.value_or(offset), 4);
        directory += entry.name;
        directory += "abc";
    }
    const auto directoryOffset = out.size();
    out += directory;
    putLE(out, 0x06054B50, 4);
    putLE(out, 0, 2);
    putLE(out, 0, 2);
    putLE(out, entries.size(), 2);
    putLE(out, entries.size(), 2);
    putLE(out, directory.size(), 4);
    putLE(out, directoryOffset, 4);
    putLE(out, comment.size(), 2);
    out += comment;
    return out;
}

// Where the end record starts (the last signature in the archive).
inline std::size_t endRecordOffset(const std::string& archive) { return archive.rfind(std::string("PK\x05\x06", 4)); }

} // namespace daziru::test
