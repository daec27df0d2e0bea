/*
 * Stands in for the controller behind SMCReader, answering each request block from maps that a
 * test fills. A request carries a command byte: 9 asks for the size and type of a key, 5 for its
 * value and 8 for the name at an index. Every exchange is counted by command, so tests can check
 * what the reader asked as well as what it returned. A test fills the fake, moves it into a reader
 * and keeps a plain pointer to it for those counts.
 */
#pragma once

#include "DaziruSensors/SMCDecoding.h"
#include "DaziruSensors/SMCReader.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace daziru::sensors::test {

// A controller in memory that answers the parameter block as the real one does.
class FakeSMC final : public SMCTransport {
public:
    struct Key {
        std::string type;
        std::vector<std::uint8_t> bytes;
    };

    bool open = true;
    std::map<std::string, Key> keys;
    std::vector<std::string> order; // what command 8 lists, by index
    std::set<std::uint32_t> failingIndices;
    // Called before each value read, outside the fake's own lock.
    std::function<void(const std::string&)> beforeRead;

    // Copies the float in the byte order of the host, as the decoder expects for "flt ".
    void setFloat(const std::string& key, float value) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        std::lock_guard hold(mutex_);
        keys[key] = {"flt ", {bytes, bytes + 4}};
    }
    // Stored big-endian, unlike the floats: 9999 is 0x270F and becomes 00 00 27 0F.
    void setKeyCount(std::uint32_t count) {
        keys["#KEY"] = {"ui32", {std::uint8_t(count >> 24), std::uint8_t(count >> 16), std::uint8_t(count >> 8),
                                 std::uint8_t(count)}};
    }
    int exchangesOf(std::uint8_t command) const { return counts_[command]; }
    // Not const, because looking up a key that was never read inserts a 0 for it.
    int readsOf(const std::string& key) {
        std::lock_guard hold(mutex_);
        return reads_[key];
    }

    bool isOpen() const override { return open; }
    std::optional<SMCBlock> exchange(const SMCBlock& request) override {
        std::uint8_t command = request[42];
        // Counted before any lookup, so failed requests show up too.
        ++counts_[command];
        std::uint32_t code = 0, index = 0;
        std::memcpy(&code, request.data(), 4);
        std::memcpy(&index, request.data() + 44, 4);
        auto name = SMCCodec::stringFromFourCC(code);
        SMCBlock answer{};
        answer[40] = 1; // failure unless found
        // Runs before the lock is taken because the mutex is not recursive: a callback that calls
        // setFloat or readsOf would otherwise deadlock.
        if (command == 5 && beforeRead) beforeRead(name);
        std::lock_guard hold(mutex_);
        if (command == 8) {
            if (index < order.size() && !failingIndices.contains(index)) {
                auto found = SMCCodec::fourCC(order[index]);
                std::memcpy(answer.data(), &found, 4);
                answer[40] = 0;
            }
            return answer;
        }
        auto key = keys.find(name);
        if (key == keys.end()) return answer;
        if (command == 9) {
            auto size = static_cast<std::uint32_t>(key->second.bytes.size());
            auto type = SMCCodec::fourCC(key->second.type);
            std::memcpy(answer.data() + 28, &size, 4);
            std::memcpy(answer.data() + 32, &type, 4);
            answer[40] = 0;
        } else if (command == 5) {
            ++reads_[name];
            std::memcpy(answer.data() + 48, key->second.bytes.data(), key->second.bytes.size());
            answer[40] = 0;
        }
        return answer;
    }

private:
    std::mutex mutex_;
    std::map<std::string, int> reads_;
    // One counter for each value a command byte can have, so no index is out of range. They are
    // atomic because they are used without the mutex.
    std::atomic<int> counts_[256] = {};
};

} // namespace daziru::sensors::test
