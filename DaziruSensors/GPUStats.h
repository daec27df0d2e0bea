#pragma once

#include <optional>
#include <string>
#include <vector>

namespace daziru::sensors {

// The graphics processor's load and name on Linux. The accelerator is the first card under
// <root>/sys/class/drm that publishes device/gpu_busy_percent; the name comes from the PCI
// vendor and device ids of that card (else of the first card, else of the first display
// controller under <root>/sys/bus/pci/devices), looked up in the system's PCI id list when there
// is one. A machine with no graphics device has no name. Both are settled at construction.
class GPUStatsReader {
public:
    static std::vector<std::string> defaultPciIdLists();

    explicit GPUStatsReader(std::string root = {}, std::vector<std::string> pciIdLists = defaultPciIdLists());

    const std::optional<std::string>& name() const { return name_; }
    // The load now as a fraction 0...1; nothing without an accelerator, while the card sleeps
    // (its runtime power state "suspended": reading would wake it) or when the file fails.
    std::optional<double> currentUtilization() const;
    // Percent to fraction: non-finite gives nothing, below 0 gives 0, above 100 gives 1.
    static std::optional<double> utilization(double percent);
    // "<vendor> <model>" from a PCI id list's text; nothing when the vendor is not listed.
    static std::optional<std::string> modelName(const std::string& pciIds, unsigned vendor, unsigned device);

private:
    std::string accelerator_; // the card's device folder; empty when there is none
    std::optional<std::string> name_;
};

} // namespace daziru::sensors
