#pragma once

#include "DaziruMaintenance/Processes.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vuzavo {

// The live process source that remembers application lookups by pid and executable path (the
// lookup reads cgroups and desktop entries, the dearest part of a sample). Empty answers are
// remembered too. The lock guards only the table, never the base's work.
class CachingProcessSource final : public daziru::maintenance::ProcessSampleSource {
public:
    static constexpr std::size_t maximumEntries = 6000;

    explicit CachingProcessSource(std::shared_ptr<daziru::maintenance::ProcessSampleSource> base)
        : base_(std::move(base)) {}

    std::vector<std::int32_t> listPIDs() override { return base_->listPIDs(); }
    std::optional<daziru::maintenance::ProcessSample> sample(std::int32_t pid) override { return base_->sample(pid); }
    std::optional<daziru::maintenance::ProcessTimes> times(std::int32_t pid) override { return base_->times(pid); }
    std::optional<daziru::maintenance::ProcessMemory> memory(std::int32_t pid) override { return base_->memory(pid); }
    std::optional<daziru::maintenance::ProcessNaming> naming(std::int32_t pid,
                                                             const daziru::maintenance::ProcessTimes& times) override {
        return base_->naming(pid, times);
    }
    std::optional<daziru::maintenance::RunningAppInfo> appInfo(std::int32_t pid,
                                                               const std::optional<std::string>& path) override;

    std::size_t cachedEntries() const;

private:
    std::shared_ptr<daziru::maintenance::ProcessSampleSource> base_;
    mutable std::mutex mutex_;
    std::map<std::string, std::optional<daziru::maintenance::RunningAppInfo>> apps_;
};

} // namespace vuzavo
