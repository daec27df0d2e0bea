/*
 * Answers application lookups from a table and asks the wrapped source with the lock released, so
 * two threads missing the same key may both ask, and the later answer stays.
 */
#include "VuzavoVuzeraz/Performance/CachingProcessSource.h"

namespace vuzavo {

std::optional<daziru::maintenance::RunningAppInfo>
CachingProcessSource::appInfo(std::int32_t pid, const std::optional<std::string>& path) {
    std::string key = std::to_string(pid) + " " + path.value_or("");
    {
        std::lock_guard lock(mutex_);
        if (auto found = apps_.find(key); found != apps_.end()) return found->second;
    }
    auto answer = base_->appInfo(pid, path);
    std::lock_guard lock(mutex_);
    // Tested before the insert, so the table can hold 6001 entries until the next miss clears it
    // whole.
    if (apps_.size() > maximumEntries) apps_.clear();
    apps_[key] = answer;
    return answer;
}

std::size_t CachingProcessSource::cachedEntries() const {
    std::lock_guard lock(mutex_);
    return apps_.size();
}

} // namespace vuzavo
