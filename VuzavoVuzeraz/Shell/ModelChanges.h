#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vuzavo {

// How a screen model publishes its state. A write of an equal value changes nothing; the writes
// of one step are published together when the step's outermost transaction ends, with the
// animation that transaction named; a write outside any transaction is a step of its own. The
// model's `publish` runs once for every step that changed something and emits its signals there.
// `Animation` is the motion value the model's views run.
template <typename Animation>
class ModelChanges {
public:
    explicit ModelChanges(std::function<void()> publish) : publish_(std::move(publish)) {}
    ModelChanges(const ModelChanges&) = delete;
    ModelChanges& operator=(const ModelChanges&) = delete;

    // Stores `value` in `field`; true when it differed from what was stored.
    template <typename T>
    bool write(T& field, std::type_identity_t<T> value) {
        if (field == value) return false;
        field = std::move(value);
        touch();
        return true;
    }

    // The same as a step of its own that names `animation` (a setter's whole work).
    template <typename T>
    bool write(T& field, std::type_identity_t<T> value, std::optional<Animation> animation) {
        Transaction change(*this, animation);
        return write(field, std::move(value));
    }

    // Empties an optional field; true when it held a value. A plain reset, which the compiler
    // sees through better than a move of an empty optional.
    template <typename T>
    bool clear(std::optional<T>& field) {
        if (!field) return false;
        field.reset();
        touch();
        return true;
    }

    // Counts a change made in place, where no write could compare (an edited element, a tree).
    void touch() {
        changed_ = true;
        if (depth_ == 0) end();
    }

    // The animation of the latest published step; none when it named none.
    std::optional<Animation> animation() const { return animation_; }

    // Groups the writes of one step; nested transactions join the outermost one.
    class Transaction {
    public:
        explicit Transaction(ModelChanges& changes, std::optional<Animation> animation = std::nullopt)
            : changes_(changes) {
            if (changes_.depth_++ == 0) changes_.pending_ = animation;
        }
        ~Transaction() {
            if (--changes_.depth_ == 0) changes_.end();
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        ModelChanges& changes_;
    };

private:
    void end() {
        std::optional<Animation> animation = std::exchange(pending_, std::nullopt);
        if (!changed_) return;
        changed_ = false;
        animation_ = animation;
        publish_();
    }

    std::function<void()> publish_;
    int depth_ = 0;
    bool changed_ = false;
    std::optional<Animation> pending_;
    std::optional<Animation> animation_;
};

} // namespace vuzavo
