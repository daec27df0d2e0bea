#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::sensors {

// The controller's fixed parameter block: every request sends 80 bytes and gets 80 back.
using SMCBlock = std::array<std::uint8_t, 80>;

// The door to a system management controller: one exchange of the parameter block at a time.
class SMCTransport {
public:
    virtual ~SMCTransport() = default;
    virtual bool isOpen() const = 0;
    // The answer block, or nothing when the exchange failed.
    virtual std::optional<SMCBlock> exchange(const SMCBlock& request) = 0;
};

// Linux machines have no such controller: never open, every exchange fails.
class ClosedSMCTransport final : public SMCTransport {
public:
    bool isOpen() const override { return false; }
    std::optional<SMCBlock> exchange(const SMCBlock&) override { return std::nullopt; }
};

// Keys of the controller: their metadata (cached per key, failures too), their values as numbers
// and the list of all keys. Usable from several threads: one exchange at a time.
class SMCReader {
public:
    struct KeyInfo {
        std::uint32_t size = 0; // value bytes
        std::string type;       // four characters, e.g. "flt " or "ui8 "
        bool operator==(const KeyInfo&) const = default;
    };

    // Commands of byte 42.
    static constexpr std::uint8_t readValueCommand = 5;
    static constexpr std::uint8_t keyAtIndexCommand = 8;
    static constexpr std::uint8_t keyInfoCommand = 9;

    explicit SMCReader(std::unique_ptr<SMCTransport> transport = std::make_unique<ClosedSMCTransport>());

    bool isOpen() const { return transport_->isOpen(); }
    std::optional<KeyInfo> keyInfo(std::string_view key);
    std::optional<double> number(std::string_view key);
    // Every key the controller lists, in index order; empty when "#KEY" is missing, not positive
    // or 10000 or more. An index that fails is skipped.
    std::vector<std::string> allKeys();

    // The requests and what the answers mean, byte by byte (integers in native order).
    static SMCBlock keyInfoRequest(std::uint32_t code);
    static SMCBlock readValueRequest(std::uint32_t code, std::uint32_t size);
    static SMCBlock keyAtIndexRequest(std::uint32_t index);
    static KeyInfo keyInfoOfAnswer(const SMCBlock& answer);
    static std::uint32_t keyCodeOfAnswer(const SMCBlock& answer);

private:
    // One exchange; nothing when the transport fails or the result byte is not 0.
    std::optional<SMCBlock> call(const SMCBlock& request);

    std::mutex lock_; // one exchange at a time, and every access to infoCache_
    std::unique_ptr<SMCTransport> transport_;
    std::map<std::uint32_t, std::optional<KeyInfo>> infoCache_;
};

} // namespace daziru::sensors
