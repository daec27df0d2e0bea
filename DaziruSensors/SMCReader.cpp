/*
 * Builds the 80-byte blocks that ask a system management controller about its keys, passes them to
 * a transport and reads the answers. Reading a value takes two steps: the first learns the key's
 * size and type, the second sends that size back and gets the bytes to decode. Metadata is
 * remembered by key code, so a later read of the same key needs only the second step. One mutex
 * covers both the exchanges and the remembered metadata.
 */
#include "DaziruSensors/SMCReader.h"

#include "DaziruSensors/SMCDecoding.h"
#include "DaziruSensors/SensorTypes.h"

#include <cstring>
#include <span>

namespace daziru::sensors {

namespace {

constexpr std::size_t keyOffset = 0, sizeOffset = 28, typeOffset = 32, resultOffset = 40, commandOffset = 42,
                      indexOffset = 44, valueOffset = 48;
constexpr std::uint32_t largestValue = 32;

// Copies the bytes instead of casting the pointer, because a byte array promises no alignment for
// integers. The offset must be at most 76 to stay inside the block.
void put(SMCBlock& block, std::size_t offset, std::uint32_t value) { std::memcpy(block.data() + offset, &value, 4); }

std::uint32_t get(const SMCBlock& block, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, block.data() + offset, 4);
    return value;
}

SMCBlock request(std::uint8_t command) {
    SMCBlock block{};
    block[commandOffset] = command;
    return block;
}

} // namespace

SMCReader::SMCReader(std::unique_ptr<SMCTransport> transport) : transport_(std::move(transport)) {
    // A null transport becomes a closed one, so the other methods can use transport_ without
    // checking it.
    if (!transport_) transport_ = std::make_unique<ClosedSMCTransport>();
}

SMCBlock SMCReader::keyInfoRequest(std::uint32_t code) {
    auto block = request(keyInfoCommand);
    put(block, keyOffset, code);
    return block;
}

SMCBlock SMCReader::readValueRequest(std::uint32_t code, std::uint32_t size) {
    auto block = request(readValueCommand);
    put(block, keyOffset, code);
    put(block, sizeOffset, size);
    return block;
}

SMCBlock SMCReader::keyAtIndexRequest(std::uint32_t index) {
    auto block = request(keyAtIndexCommand);
    put(block, indexOffset, index);
    return block;
}

SMCReader::KeyInfo SMCReader::keyInfoOfAnswer(const SMCBlock& answer) {
    return {get(answer, sizeOffset), SMCCodec::stringFromFourCC(get(answer, typeOffset))};
}

std::uint32_t SMCReader::keyCodeOfAnswer(const SMCBlock& answer) { return get(answer, keyOffset); }

std::optional<SMCBlock> SMCReader::call(const SMCBlock& request) {
    std::lock_guard hold(lock_);
    if (!transport_->isOpen()) return std::nullopt;
    auto answer = transport_->exchange(request);
    if (!answer || (*answer)[resultOffset] != 0) return std::nullopt;
    return answer;
}

std::optional<SMCReader::KeyInfo> SMCReader::keyInfo(std::string_view key) {
    auto code = SMCCodec::fourCC(key);
    {
        // This lock must end before call(), which takes the same non-recursive mutex. Two threads
        // may therefore both ask about a new key; the later answer replaces the earlier.
        std::lock_guard hold(lock_);
        if (auto cached = infoCache_.find(code); cached != infoCache_.end()) return cached->second;
    }
    std::optional<KeyInfo> info;
    if (auto answer = call(keyInfoRequest(code))) info = keyInfoOfAnswer(*answer);
    std::lock_guard hold(lock_);
    infoCache_[code] = info;
    return info;
}

std::optional<double> SMCReader::number(std::string_view key) {
    auto info = keyInfo(key);
    // The size comes from the answer, so it is bounded before use: 48 + 32 = 80, the end of the
    // block.
    if (!info || info->size == 0 || info->size > largestValue) return std::nullopt;
    auto answer = call(readValueRequest(SMCCodec::fourCC(key), info->size));
    if (!answer) return std::nullopt;
    return SMCCodec::decode(info->type, std::span<const std::uint8_t>(answer->data() + valueOffset, info->size));
}

std::vector<std::string> SMCReader::allKeys() {
    std::vector<std::string> keys;
    auto count = number("#KEY");
    // Written as negated comparisons so that NaN is rejected too.
    if (!count || !(*count > 0) || !(*count < 10000)) return keys;
    auto n = wholeNumber(*count, 0, 10000);
    if (!n || *n == 0) return keys;
    keys.reserve(static_cast<std::size_t>(*n));
    for (std::int64_t i = 0; i < *n; ++i)
        if (auto answer = call(keyAtIndexRequest(static_cast<std::uint32_t>(i))))
            keys.push_back(SMCCodec::stringFromFourCC(keyCodeOfAnswer(*answer)));
    return keys;
}

} // namespace daziru::sensors
