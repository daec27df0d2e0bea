#pragma once

#include "DaziruContacts/SystemContactStore.h"

#include <memory>
#include <mutex>
#include <string>

namespace vuzavo {

// The vCard folder as the Contacts model uses it from worker threads: the folder store, one call
// at a time (it remembers what it read, for its change checks).
class FolderContactStore final : public daziru::contacts::ContactStore {
public:
    explicit FolderContactStore(const std::string& folder) : store_(folder) {}

    std::vector<daziru::contacts::ContactSnapshot> fetchAllContacts() override {
        std::lock_guard lock(mutex_);
        return store_.fetchAllContacts();
    }
    daziru::contacts::ContactVCardExport exportAllContactsAsVCard() override {
        std::lock_guard lock(mutex_);
        return store_.exportAllContactsAsVCard();
    }
    std::map<std::string, std::string> apply(const daziru::contacts::ContactChangeBatch& batch) override {
        std::lock_guard lock(mutex_);
        return store_.apply(batch);
    }
    // Runs `work` on the folder store alone (the diagnostic reports).
    template <typename Work>
    auto with(Work&& work) {
        std::lock_guard lock(mutex_);
        return work(store_);
    }

private:
    std::mutex mutex_;
    daziru::contacts::SystemContactStore store_;
};

} // namespace vuzavo
